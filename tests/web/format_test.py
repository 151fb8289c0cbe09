#!/usr/bin/python3
"""The page's format list and format text box in headless Chromium, the results compared byte for
byte with map2script --format and script2map --format.

    format_test.py --page build-web/vornic-telmar-converter.html --bin build/bin [unittest args]
"""

import pathlib

from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

import harness
from harness import MIXED_MAP, command
from harness import setUpModule, tearDownModule  # noqa: F401 (the browser, for these tests)

FORMATS = pathlib.Path(__file__).resolve().parents[2] / "formats"

# Every element some shipped format writes.
FORMAT_MAP = MIXED_MAP.replace("</map>", "\r\n".join([
    '    <checkpoint id="c1" type="checkpoint" size="2.25" posX="1" posY="2" posZ="3" />',
    '    <checkpoint id="c2" type="checkpoint" posX="4" posY="5.5" posZ="6" />',
    '    <spawnpoint id="s1" vehicle="411" posX="7" posY="8" posZ="9" rotZ="90" />',
    '    <ped id="p1" model="7" posX="1" posY="2" posZ="3" rotZ="45" />',
    "</map>",
]))


def shipped_names():
    listed = command("map2script", "--list-formats").decode().splitlines()
    return [line.split(":")[0] for line in listed]


def status_of(summary):
    """The status line the page shows for what map2script --summary says: its counts, then the
    number of its warnings."""
    lines = summary.decode().splitlines()
    warnings = sum(line.startswith("map2script: warning: ") for line in lines)
    said = dict(line.removeprefix("map2script: ").split(": ", 1) for line in lines
                if not line.startswith("map2script: warning: "))
    status = f"Записано: {said['written']}."
    if "not converted" in said:
        status += f" Без вызова: {said['not converted']}."
    if warnings:
        status += f" Внимание: {warnings}."
    return status


class FormatTest(harness.PageTest):
    def choose(self, item):
        Select(self.by_id("format")).select_by_visible_text(item)

    def chosen(self):
        return Select(self.by_id("format")).first_selected_option.text

    def items(self):
        return [option.text for option in Select(self.by_id("format")).options]

    def choose_file(self, path):
        self.until_done(lambda: self.by_id("format-file").send_keys(str(path)))

    def boxes_enabled(self):
        return [self.by_id(box).is_enabled() for box in ("removals", "world", "colours")]

    # What map2script writes for `map_path` by the format of `text`, and the status line for
    # its counts (none when it fails).
    def by_command(self, map_path, text, status=0):
        format_path = self.write_file("command.fmt", text.encode())
        calls, summary = command("map2script", f"--format={format_path}", "--summary",
                                 str(map_path), status=status, with_stderr=True)
        return calls, None if status else status_of(summary)

    def test_formatList_itemsTheTextBoxAndTheFileDialog(self):
        self.open()
        self.assertEqual(self.items(), ["Стандартный", *shipped_names(), "Из файла…"])
        self.assertEqual(self.by_id("format-file").get_attribute("accept"), ".fmt")
        text = self.by_id("format-text")
        self.assertEqual((self.chosen(), self.value("format-text"), text.is_enabled()),
                         ("Стандартный", "", False))
        self.assertEqual(self.boxes_enabled(), [True] * 3)

        self.choose("streamer")
        self.assertEqual(self.value("format-text"),
                         (FORMATS / "streamer.fmt").read_text(encoding="utf-8"))
        self.assertTrue(text.is_enabled())
        self.assertEqual(self.boxes_enabled(), [False] * 3)

        # «Из файла…» opens the file input; cancelling it goes back to the format chosen before.
        self.driver.execute_script("""
            window.testDialogs = 0;
            document.getElementById('format-file').addEventListener('click', (event) => {
              ++window.testDialogs;
              event.preventDefault();
            });""")
        self.choose("Из файла…")
        self.assertEqual(self.driver.execute_script("return window.testDialogs"), 1)
        self.driver.execute_script(
            "document.getElementById('format-file').dispatchEvent(new Event('cancel'))")
        self.assertEqual(self.chosen(), "streamer")

        # Tab order with a format and something to save: the boxes are off, the text box is on,
        # and the status line, which says something, opens from the keyboard.
        self.by_id("input").send_keys('<object id="a" model="1" posX="1" posY="2" posZ="3" />')
        self.click("convert")
        self.by_id("import").click()
        order = []
        for _ in range(5):
            order.append(self.driver.execute_script(
                "return document.activeElement.closest('[id]').id"))
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(order, ["import", "format", "format-text", "status-line", "save"])

        self.choose("Стандартный")
        self.assertEqual((self.value("format-text"), text.is_enabled()), ("", False))
        self.assertEqual(self.boxes_enabled(), [True] * 3)
        self.assert_no_console_errors()

    def test_shippedFormats_convertAsTheCommand_statusCountsByElement(self):
        map_path = self.write_file("формат.map", FORMAT_MAP.encode())
        for name in shipped_names():
            with self.subTest(format=name):
                self.clear_downloads()
                self.open()
                self.import_by_input(map_path)
                self.choose(name)
                self.click("convert")
                calls, status = self.by_command(
                    map_path, (FORMATS / f"{name}.fmt").read_text(encoding="utf-8"))
                self.assertEqual(calls, command("map2script", f"--format={name}", str(map_path)))
                self.assert_pane_is("output", calls)
                self.assert_status_title(status)
                self.by_id("save").click()
                self.assertEqual(self.saved("формат.pwn"), calls)
                self.assert_no_console_errors()

    def test_editedText_isTheFormat_longMapInPiecesOrWhole(self):
        map_path = self.write_file("short.map", FORMAT_MAP.encode())
        self.open()
        self.import_by_input(map_path)
        self.choose("values")
        text = self.by_id("format-text")
        text.send_keys(Keys.CONTROL, Keys.END)
        text.send_keys("\n@end: // конец\nvehicle: {model} {plate}")
        edited = self.value("format-text")
        self.click("convert")
        calls, status = self.by_command(map_path, edited)
        self.assertIn("конец".encode(), calls)
        self.assert_pane_is("output", calls)
        self.assert_status_title(status)

        # A map long enough to go in pieces, each written once: @begin before and @end after
        # all of them. Entries numbered over the whole map go in one piece.
        long_path = self.write_file("long.map", command("generate-map", "30000"))
        plain = "@begin: // начало\nobject: O({model}, {posX:f})\n@end: // конец\n"
        numbered = "@begin: // начало\nvehicle: V[{@i}] = {model}; // {@n}\n@end: // конец\n"
        self.import_by_input(long_path)
        for format_text in (plain, numbered):
            with self.subTest(format=format_text):
                self.clear_downloads()
                self.set_text("output", "")
                self.set_text("format-text", format_text)
                self.click("convert")
                calls, status = self.by_command(long_path, format_text)
                self.assert_status_title(status)
                self.by_id("save").click()
                self.assertEqual(self.saved("long.pwn"), calls)
        self.assert_no_console_errors()

    def test_formatFile_chosenThroughTheInput_decodedAsTheWindows(self):
        map_path = self.write_file("file.map", FORMAT_MAP.encode())
        text = "# Мой формат\r\n@begin: // карта\r\nobject: O({model}, {posZ:f}); // {id|}\r\n"
        first = self.write_file("мой.fmt", text.encode("cp1251"))
        self.open()
        self.import_by_input(map_path)
        self.choose_file(first)
        items = self.items()
        self.assertEqual(items[-2:], ["мой.fmt", "Из файла…"])
        self.assertEqual(self.chosen(), "мой.fmt")
        self.assertEqual(self.value("format-text"), text.replace("\r\n", "\n"))
        self.assertEqual(self.boxes_enabled(), [False] * 3)
        self.click("convert")
        calls, status = self.by_command(map_path, text)
        self.assert_pane_is("output", calls)
        self.assert_status_title(status)

        # Another file takes the place of the first; the shipped items stay.
        self.choose("race")
        second = self.write_file("второй.fmt", b"vehicle: V({model});\n")
        self.choose_file(second)
        self.assertEqual(self.items(), items[:-2] + ["второй.fmt", "Из файла…"])
        self.assertEqual(self.value("format-text"), "vehicle: V({model});\n")
        self.assert_no_console_errors()

    def test_errors_inTheDialog_thenTheLineSelected(self):
        good = '<object id="a" model="1" posX="1" posY="2" posZ="3" />'
        tabbed = '<object id="a\tb" model="2" posX="1" posY="2" posZ="3" />'
        map_text = f"{good}\n{tabbed}\n{good}"
        wrong = "# two rules\nobject: O({model});\nvehicle V({model});\n"
        comment = "object: X({model}); // {id}\n"
        values_lines = (FORMATS / "values.fmt").read_text(encoding="utf-8").splitlines()
        cases = [
            # the item, its text (None: as shipped), the button, the message, the selected
            # element and line
            ("array", wrong, "convert", "array:3: no ':' after the element name.",
             "format-text", "vehicle V({model});"),
            ("values", None, "reverse",
             f"values:{len(values_lines)}: no rule holds a call to read.",
             "format-text", values_lines[-1]),
            # A wrong format converts nothing; a wrong value stops the conversion as the
            # command stops it, after the lines before.
            ("race", comment, "convert", "'a\tb' cannot stand in a comment.", "input", tabbed),
        ]
        for item, text, button, message, element, line in cases:
            with self.subTest(item=item, button=button):
                self.open()
                self.set_text("input", map_text)
                self.set_text("output", "// mine")
                self.choose(item)
                if text is not None:
                    self.set_text("format-text", text)
                self.click(button)
                self.assertTrue(self.by_id("error").get_attribute("open"))
                self.assertEqual(self.by_id("error-text").get_attribute("textContent"), message)
                if element == "format-text":
                    self.assertEqual([self.value("input"), self.value("output")],
                                     [map_text, "// mine"])
                else:
                    calls, _ = self.by_command(self.write_file("tab.map", map_text.encode()),
                                               text, status=1)
                    self.assertEqual((self.value("output") + "\n").encode(),
                                     b"// mine\n" + calls)
                self.assertEqual(self.by_id("status").get_attribute("textContent"),
                                 "Ошибка: " + message)
                self.acknowledge_error()
                self.assertEqual(self.selected(), [element, line, "backward"])
                self.assert_no_console_errors()

    def test_convertBack_byFormat_asTheCommand(self):
        map_path = self.write_file("back.map", FORMAT_MAP.encode())
        for name in ("streamer", "race"):
            with self.subTest(format=name):
                self.clear_downloads()
                calls = command("map2script", f"--format={name}", str(map_path))
                self.open()
                self.set_text("output", calls.decode())
                self.choose(name)
                self.click("reverse")
                entries = command("script2map", f"--format={name}", input_bytes=calls)
                self.assert_pane_is("input", entries)
                self.by_id("save").click()
                self.assertEqual(self.saved("map.map"), entries)
                self.assert_no_console_errors()


if __name__ == "__main__":
    harness.main()
