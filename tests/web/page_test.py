#!/usr/bin/python3
"""The page in headless Chromium, driven through WebDriver as a person would use it, its results
compared byte for byte with map2script's and script2map's.

    page_test.py --page build-web/vornic-telmar-converter.html --bin build/bin [unittest args]
"""

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import harness
from harness import MIXED_MAP, ORIGINS, PANE_LINES, command
from harness import setUpModule, tearDownModule  # noqa: F401 (the browser, for these tests)


class PageTest(harness.PageTest):
    def test_convertsBothWays_asTheCommands_fromFileAndHttp(self):
        map_path = self.write_file("гавань.map", MIXED_MAP.encode())
        for origin in ORIGINS:
            with self.subTest(origin=origin):
                self.clear_downloads()
                self.open(origin)
                self.import_by_input(map_path)
                self.assertEqual(self.value("input"), MIXED_MAP.replace("\r\n", "\n"))
                # The status line as the windows word it, with and without the removals.
                for ticked, status in (
                        # Without the world, two entries show in every one.
                        ((), "Записано: CreateObject 3, CreateVehicle 2, CreatePickup 2."
                             " Без вызова: racepickup 1, removeWorldObject 1. Внимание: 1."),
                        (("removals", "world", "colours"),
                         "Записано: CreateDynamicObject 3, CreateVehicle 2, CreateDynamicPickup 2,"
                         " RemoveBuildingForPlayer 2. Без вызова: racepickup 1."),
                        (("colours",), None)):
                    self.set_text("output", "")
                    self.set_options(ticked)
                    self.click("convert")
                    calls = command("map2script", *(f"--{box}" for box in ticked), str(map_path))
                    self.assert_pane_is("output", calls)
                    if status:
                        self.assertEqual(self.by_id("status").text, status)
                self.by_id("save").click()
                self.assertEqual(self.saved("гавань.pwn"), calls)

                # Back: the lower pane's calls replace the upper pane, and the status line goes.
                self.click("reverse")
                entries = command("script2map", input_bytes=calls)
                self.assert_pane_is("input", entries)
                self.assertEqual(self.by_id("status").text, "")
                self.by_id("save").click()
                self.assertEqual(self.saved("гавань.map"), entries)
                self.assert_no_console_errors()

    def test_convert_addsBelowThePane(self):
        self.open()
        self.by_id("input").send_keys('<object id="a" model="1" posX="1" posY="2" posZ="3"'
                                      ' rotX="4" rotY="5" rotZ="6" />')
        self.by_id("output").send_keys("// mine")
        self.click("convert")
        self.assertEqual(self.value("output"), "// mine\nCreateObject(1,1.0,2.0,3.0,4.0,5.0,6.0);")
        self.by_id("save").click()
        self.assertEqual(self.saved("map.pwn"),
                         b"// mine\nCreateObject(1,1.0,2.0,3.0,4.0,5.0,6.0);\n")
        self.assert_no_console_errors()

    def test_import_decodesAsTheWindows_throughInputAndDrop(self):
        text = '<object id="дом" model="1" />\n<vehicle id="машина" model="2" />'
        cases = [
            ("utf-8.map", text.encode()),
            ("bom.map", b"\xef\xbb\xbf" + text.encode()),
            ("windows-1251.map", text.replace("\n", "\r").encode("cp1251")),
            ("cr-lf.map", text.replace("\n", "\r\n").encode("cp1251")),
        ]
        self.open()
        for name, data in cases:
            for way in (self.import_by_input, self.import_by_drop):
                with self.subTest(file=name, way=way.__name__):
                    self.set_text("input", "old")
                    way(self.write_file(name, data))
                    self.assertEqual(self.value("input"), text)

        # A file that cannot be read: the windows' message, and the pane keeps its text.
        self.import_by_drop(self.write_file("gone.map", b"<map>"), gone=True)
        self.assertTrue(self.by_id("error").get_attribute("open"))
        message = self.by_id("error-text").text
        self.assertRegex(message, r'^Cannot open file "gone\.map"\. \S.*\.$')
        self.acknowledge_error()
        self.assertEqual(self.value("input"), text)
        self.assert_no_console_errors()

    def test_conversionError_showsTheBoxThenSelectsTheFailingLine(self):
        lines = ['<object id="a" model="1" posX="1" posY="2" posZ="3" rotX="4" rotY="5" rotZ="6" />',
                 "<racepickup id=\"x\" />",
                 '<pickup id="p" type="weapon" posX="1" posY="2" posZ="3" />',
                 '<object id="b" model="2" posX="1" posY="2" posZ="3" rotX="4" rotY="5" rotZ="6" />']
        planted = ("<object id=\"o\" model=\"1337\" posX='1);ShutDownServer();//' posY=\"2\""
                   " posZ=\"3\" />")
        script = ("CreateObject(1, 1, 2, 3, 0, 0, 0);\n"
                  "// a note\n"
                  "CreateObject(2, 1,\n  2, oops, 0, 0, 0);\n")
        cases = [
            # button, pane read, its text, the failing line, the box's text
            ("convert", "input", "\n".join(lines), 2, "'weapon' is not a valid integer value."),
            # A value that would end its call and plant code in the script.
            ("convert", "input", "\n".join(lines[:2] + [planted] + lines[3:]), 2,
             "'1);ShutDownServer();//' is not a number."),
            ("reverse", "output", script, 2, "'oops' is not a number."),
        ]
        for button, pane, text, line, message in cases:
            with self.subTest(button=button):
                self.open()
                self.set_text(pane, text)
                self.click(button)
                box = self.by_id("error")
                self.assertTrue(box.get_attribute("open"))
                self.assertEqual(self.by_id("error-text").text, message)
                self.assertEqual(self.by_id("status").get_attribute("textContent"),
                                 "Ошибка: " + message)
                # What the engine wrote before the error stays, as with the command.
                if button == "convert":
                    written = command("map2script", input_bytes=text.encode(), status=1)
                    self.assert_pane_is("output", written)
                else:
                    # The command closes the map, for the files after a failing one; the pane,
                    # as the windows', keeps the entries written without the close.
                    written = command("script2map", input_bytes=text.encode(), status=1)
                    self.assert_pane_is("input", written.removesuffix(b"</map>\n"))
                self.acknowledge_error()
                self.assertFalse(box.get_attribute("open"))
                self.assertEqual(self.selected(), [pane, text.split("\n")[line], "backward"])
                self.assert_no_console_errors()

        # A text too long for a text box is shown read-only; the line is selected there too.
        good = lines[0] + " " * 150
        long_map = self.write_file("long.map", "\n".join([good] * 7000 + [lines[2], good]).encode())
        self.open()
        self.import_by_input(long_map)
        self.assertEqual(self.by_id("input").tag_name, "div")
        self.click("convert")
        self.assertEqual(self.by_id("error-text").text, "'weapon' is not a valid integer value.")
        self.acknowledge_error()
        self.assertEqual(self.selected_in_view(), ["input", lines[2]])
        self.assert_no_console_errors()

    def test_busy_whileWorking_buttonsDisabled(self):
        map_path = self.write_file("busy.map", command("generate-map", "20000"))
        self.open()
        # The buttons convert, reverse, import and save; save waits for a first conversion.
        for states, after in ((self.import_by_input(map_path), [False, False, False, True]),
                              (self.click("convert"), [False] * 4)):
            self.assertEqual(states, [{"busy": True, "disabled": [True] * 4},
                                      {"busy": False, "disabled": after}])
            self.assertTrue(self.by_id("progress").get_attribute("hidden"))
        self.assert_no_console_errors()

    def test_largeMap_paneShowsItsStart_conversionAndSaveTakeTheWhole(self):
        data = command("generate-map", "200010")
        self.assertGreater(data.count(b"\n"), PANE_LINES)
        map_path = self.write_file("large.map", data)
        self.open()
        self.import_by_input(map_path)
        note = self.by_id("input-note")
        self.assertTrue(note.is_displayed())
        self.assertIn("200 000", note.text.replace("\u00a0", " ").replace("\u202f", " "))
        self.assertEqual(self.by_id("input").get_attribute("readOnly"), "true")
        shown = self.value("input")
        self.assertEqual(shown.count("\n"), PANE_LINES - 1)
        self.assertEqual((shown + "\n").encode(), b"".join(data.splitlines(True)[:PANE_LINES]))

        self.set_options(("removals",))
        self.click("convert")
        calls = command("map2script", "--removals", str(map_path))
        self.by_id("save").click()
        self.assertEqual(self.saved("large.pwn"), calls)
        self.click("reverse")
        self.by_id("save").click()
        self.assertEqual(self.saved("large.map"), command("script2map", input_bytes=calls))

        # The read-only view takes Ctrl+A, then copies all it shows, or Delete clears the pane.
        view = self.by_id("input")
        view.click()
        view.send_keys(Keys.CONTROL, "a")
        copied = self.driver.execute_script("""
            const data = new DataTransfer();
            document.getElementById('input').dispatchEvent(
              new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
            const text = data.getData('text/plain');
            return [text.length, text.split('\\n').length, text === document.getElementById('input').value];""")
        self.assertEqual(copied[1:], [PANE_LINES, True])
        self.driver.switch_to.active_element.send_keys(Keys.DELETE)
        self.assertEqual(self.by_id("input").tag_name, "textarea")
        self.assertEqual(self.value("input"), "")
        self.assertFalse(self.by_id("input-note").is_displayed())
        self.assert_no_console_errors()

    def test_longMap_convertedInPieces_asInOnePass(self):
        # Long enough to be cut into pieces converted side by side: each half holds elements the
        # other lacks, so that the status line shows the counts of every piece added up, and a
        # failing line late in the map is in a later piece.
        name = ' name="' + "ящик " * 24 + '"'
        entries = {
            "object": '<object id="o" model="1337" scale="2" posX="1.5" posY="2" posZ="3"'
                      ' rotX="0" rotY="0" rotZ="90" />',
            "vehicle": '<vehicle id="v" model="411" posX="1" posY="2" posZ="3" rotX="0" rotY="0"'
                       ' rotZ="180" />',
            "racepickup": '<racepickup id="r" type="nitro" posX="1" posY="2" posZ="3" />',
            "foo": '<foo x="1" />',
        }
        bad = '<pickup id="p" type="weapon" posX="1" posY="2" posZ="3" />'

        def status(kinds):
            count = {kind: kinds.count(kind) for kind in entries}
            left = sorted((("racepickup", count["racepickup"]), ("foo", count["foo"])),
                          key=lambda item: (-item[1], item[0]))
            # More objects or vehicles than the game makes: a warning each.
            warnings = (count["object"] > 1000) + (count["vehicle"] > 1999)
            return (f"Записано: CreateObject {count['object']}, CreateVehicle {count['vehicle']}."
                    f" Без вызова: {', '.join(f'{k} {n}' for k, n in left)}."
                    f" Масштаб не перенесён: {count['object']}. Внимание: {warnings}.")

        # The pane's own text (line breaks made LF), and a text kept whole beside the pane's
        # start, read as the file's own bytes with their CR LF.
        for lines, padding, line_break in ((30000, name, "\n"), (PANE_LINES + 10000, "", "\r\n")):
            half = lines // 2
            kinds = ([("object", "vehicle", "racepickup")[i % 3] for i in range(half)] +
                     [("object", "foo")[i % 2] for i in range(lines - half)])
            text = [entries[kind].replace(" />", padding + " />") for kind in kinds]
            failing = lines * 3 // 4
            for fails in (False, True):
                with self.subTest(lines=lines, fails=fails):
                    body = text[:failing] + [bad] + text[failing + 1:] if fails else text
                    map_path = self.write_file("long.map", line_break.join(body).encode())
                    self.open()
                    self.import_by_input(map_path)
                    self.set_text("output", "")
                    self.click("convert")
                    if fails:
                        self.assertEqual(self.by_id("status").get_attribute("title"),
                                         "Ошибка: 'weapon' is not a valid integer value.")
                    else:
                        self.assert_status_title(status(kinds))
                    if fails:
                        self.assertEqual(self.by_id("error-text").text,
                                         "'weapon' is not a valid integer value.")
                        self.acknowledge_error()
                        self.assertEqual(self.selected_in_view(), ["input", bad])
                    self.by_id("save").click()
                    self.assertEqual(self.saved("long.pwn"),
                                     command("map2script", str(map_path), status=int(fails)))
                    self.clear_downloads()
                    self.assert_no_console_errors()

    def test_warnings_countedOnTheLine_wholeInItsTipAndOpened(self):
        # Long enough to go in pieces, whose warnings add up: what the game will not do as the
        # map draws it is counted on the line and said whole, a line each.
        objects = [f'<object id="o{i}" model="1337" interior="{3 if i % 2 else 0}" posX="1.5"'
                   f' posY="2" posZ="3" rotX="0" rotY="0" rotZ="90" name="{"x" * 160}" />'
                   for i in range(30000)]
        vehicles = ['<vehicle id="v" model="411" posX="1" posY="2" posZ="3" rotX="9" />'] * 10
        map_path = self.write_file("warned.map", "\n".join(objects + vehicles).encode())
        self.assertGreater(map_path.stat().st_size, 4 << 20)
        self.open()
        self.import_by_input(map_path)
        self.click("convert")
        status = "Записано: CreateObject 30000, CreateVehicle 10. Внимание: 3."
        warnings = ("CreateObject: 30000, игра создаёт не больше 1000.\n"
                    "В другом мире или интерьере, которых вызов не передаёт: 15000.\n"
                    "Наклонённые машины: 10, встанут ровно.")
        self.assertEqual(self.by_id("status").text, status)
        self.assertEqual(self.by_id("status").get_attribute("title"), status + "\n" + warnings)
        self.assertFalse(self.by_id("status-warnings").is_displayed())
        self.by_id("status-line").find_element(By.TAG_NAME, "summary").click()
        self.assertEqual(self.by_id("status-warnings").text, warnings)
        # Converting back says nothing, nor warns.
        self.click("reverse")
        self.assertEqual(self.by_id("status-warnings").get_attribute("textContent"), "")
        self.assert_no_console_errors()

    # Every control, the status line's whole text opened by a click, within the first screen: the
    # panes keep their height and scroll inside, whatever they hold.
    def test_largeMap_leavesEveryControlOnTheFirstScreen_statusOpensWhole(self):
        data = command("generate-map", "30000") + "".join(
            f'<checkpoint_kind_{i} id="c" />\n' for i in range(40)).encode()
        self.assertGreater(len(data), 5_000_000)
        map_path = self.write_file("large.map", data)
        controls = ["import", "input", "output", "convert", "reverse", "removals", "world",
                    "colours", "format", "format-text", "status-line", "save"]
        for width, height, phone in ((1280, 800, False), (390, 844, True)):
            with self.subTest(width=width, height=height):
                self.driver.execute_cdp_cmd(
                    "Emulation.setDeviceMetricsOverride",
                    {"width": width, "height": height, "deviceScaleFactor": 3 if phone else 1,
                     "mobile": phone})
                try:
                    self.open()
                    self.import_by_input(map_path)
                    self.click("convert")
                    self.assertTrue(self.by_id("status").text.startswith("Записано: "))
                    self.assert_on_first_screen(width, height, controls)
                    panes = self.driver.execute_script("""
                        return ['input', 'output'].map((id) => {
                          const pane = document.getElementById(id);
                          return pane.scrollHeight > 10 * pane.clientHeight; });""")
                    self.assertEqual(panes, [True, True])
                    line = self.by_id("status-line")
                    self.assertTrue(self.driver.execute_script(
                        "const s = arguments[0].querySelector('summary');"
                        "return s.scrollWidth > s.clientWidth", line))
                    self.by_id("status").click()
                    self.assertTrue(line.get_attribute("open"))
                    self.assert_on_first_screen(width, height, controls)
                    shown = self.driver.execute_script("""
                        const s = arguments[0].querySelector('summary');
                        return [s.scrollWidth <= s.clientWidth,
                                s.getBoundingClientRect().height, s.textContent];""", line)
                    self.assertTrue(shown[0])
                    self.assertGreater(shown[1], 40)  # lines, not one
                    self.assertTrue(shown[2].endswith(", checkpoint_kind_9 1. Внимание: 5."),
                                    shown[2])
                    self.by_id("status").click()
                    self.assertFalse(line.get_attribute("open"))
                finally:
                    self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
                self.assert_no_console_errors()

    def assert_on_first_screen(self, width, height, ids):
        view = self.driver.execute_script(
            "return [innerWidth, innerHeight, document.documentElement.scrollWidth,"
            " document.documentElement.scrollHeight]")
        self.assertEqual(view, [width, height, width, height])
        boxes = self.driver.execute_script("""
            return arguments[0].map((id) => {
              const box = document.getElementById(id).getBoundingClientRect();
              return [id, box.left >= 0 && box.top >= 0 && box.right <= innerWidth
                          && box.bottom <= innerHeight && box.height > 0]; });""", ids)
        self.assertEqual([id_ for id_, inside in boxes if not inside], [])

    def test_requestsFromThePage_areRefused(self):
        for origin in ORIGINS:
            with self.subTest(origin=origin):
                self.open(origin)
                before = len(self.server.requests)
                outcomes = self.driver.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    const blocked = [];
                    document.addEventListener('securitypolicyviolation',
                                              (event) => blocked.push(event.blockedURI));
                    const tries = [`http://127.0.0.1:${arguments[0]}/probe`,
                                   'https://192.0.2.1/probe'].map((url) => fetch(url).then(
                                     () => 'answered', () => 'refused'));
                    const image = new Image();
                    image.src = `http://127.0.0.1:${arguments[0]}/probe.png`;
                    Promise.all(tries).then((results) => setTimeout(
                      () => done({ results, blocked: blocked.length }), 200));""", self.server.port)
                self.assertEqual(outcomes["results"], ["refused", "refused"])
                self.assertEqual(outcomes["blocked"], 3)
                self.assertEqual(self.server.requests[before:], [])
                self.driver.get_log("browser")  # the refusals' own reports

    def test_keyboardAndScreens_tabOrderLabelsAndAPhone(self):
        self.open()
        self.by_id("input").click()
        order = []
        for _ in range(9):
            order.append(self.driver.execute_script("return document.activeElement.id"))
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
        # The windows' order, then the format list (its text box is off for «Стандартный»);
        # «Сохранить» follows once there is something to save.
        self.assertEqual(order, ["input", "output", "convert", "reverse", "import", "removals",
                                 "world", "colours", "format"])
        unlabelled = self.driver.execute_script("""
            return [...document.querySelectorAll(
                'textarea, input:not([type=file]), button, select')]
              .filter((c) => !(c.labels && c.labels.length) && !c.textContent.trim()
                             && !c.getAttribute('aria-label')).map((c) => c.id);""")
        self.assertEqual(unlabelled, [])
        self.assertEqual(self.driver.execute_script("return document.documentElement.lang"), "ru")

        self.driver.execute_cdp_cmd(
            "Emulation.setDeviceMetricsOverride",
            {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        try:
            self.driver.refresh()
            layout = self.driver.execute_script("""
                const right = (id) => document.getElementById(id).getBoundingClientRect().right;
                return { scroll: document.documentElement.scrollWidth,
                         input: document.getElementById('input').getBoundingClientRect().width,
                         rights: ['import', 'convert', 'reverse', 'save', 'colours', 'format',
                                  'format-text'].map(right) };""")
            self.assertLessEqual(layout["scroll"], 390)
            self.assertGreater(layout["input"], 350)
            self.assertTrue(all(right <= 390 for right in layout["rights"]), layout)
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.assert_no_console_errors()


if __name__ == "__main__":
    harness.main()
