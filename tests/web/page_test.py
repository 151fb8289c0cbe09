#!/usr/bin/python3
"""The page in headless Chromium, driven through WebDriver as a person would use it, its results
compared byte for byte with map2script's and script2map's.

    page_test.py --page build-web/vornic-telmar-converter.html --bin build/bin [unittest args]
"""

import argparse
import functools
import http.server
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE = None  # pathlib.Path of the page
BIN = None  # the folder of map2script and script2map
PANE_LINES = 200000

# A map with every kind of entry and layout the output options touch, a Cyrillic value that
# must pass byte for byte, and CR LF line ends.
MIXED_MAP = "\r\n".join([
    '<map name="порт">',
    '    <object id="object (1)" interior="0" model="1337" scale="1" dimension="0" posX="120.5"'
    ' posY="-40.25" posZ="12.3" rotX="0" rotY="0" rotZ="90"></object>',
    '    <object id="wall" model="3000" interior="21" dimension="2695" posX="118" posY="-36.75"'
    ' posZ="12.9" rotX="0" rotY="0" rotZ="180" />',
    '    <vehicle id="vehicle (1)" model="411" plate="ЛОДКА" color="0,0,0,0" posX="130.75"'
    ' posY="-30.5" posZ="13.2" rotX="0" rotY="0" rotZ="270" />',
    '    <vehicle id="vehicle (2)" model="560" color="95,10,21,245,245,245,0,0,0,0,0,0"'
    ' posX="160" posY="-18" posZ="13.4" rotX="0" rotY="0" rotZ="90" />',
    '    <pickup id="pickup (1)" type="health" interior="0" dimension="3" posX="122" posY="-38"'
    ' posZ="13.5" />',
    '    <pickup posX="144" posY="-20" posZ="13" type="34" amount="20"/>',
    '    <object name="ящик" posX="141" posY="-21.75" posZ="12.1" model="3002"/>',
    '    <removeWorldObject id="r" radius="76.97" interior="0" model="4019" lodModel="4025"'
    ' posX="1777.8" posY="-1773.9" posZ="12.5" rotX="0" rotY="0" rotZ="0"></removeWorldObject>',
    '    <racepickup id="racepickup (1)" type="nitro" posX="126" posY="-35" posZ="13" />',
    '</map>',
    '',
])


def command(name, *args, input_bytes=None, status=0):
    result = subprocess.run([str(BIN / name), *args], input=input_bytes, capture_output=True,
                            check=False)
    if result.returncode != status:
        raise AssertionError(f"{name} {args}: status {result.returncode}: {result.stderr!r}")
    return result.stdout


class Server:
    """A static web server on 127.0.0.1 for the page's folder, which notes every request."""

    def __init__(self, folder):
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                server.requests.append(self.path)
                super().do_GET()

        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=str(folder)))
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()


def setUpModule():
    global DRIVER, SERVER, WORK, DOWNLOADS
    WORK = pathlib.Path(tempfile.mkdtemp(prefix="page-test-"))
    DOWNLOADS = WORK / "downloads"
    DOWNLOADS.mkdir()
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1280,800", f"--user-data-dir={WORK / 'profile'}"):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    DRIVER = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    DRIVER.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(DOWNLOADS)})
    SERVER = Server(PAGE.parent)


def tearDownModule():
    DRIVER.quit()
    SERVER.stop()
    shutil.rmtree(WORK, ignore_errors=True)


ORIGINS = ("file", "http")


class PageTest(unittest.TestCase):
    def open(self, origin="file"):
        url = (PAGE.as_uri() if origin == "file"
               else f"http://127.0.0.1:{SERVER.port}/{PAGE.name}")
        DRIVER.get(url)
        DRIVER.get_log("browser")  # only what this page logs from here on
        return url

    def tearDown(self):
        self.clear_downloads()

    @staticmethod
    def clear_downloads():
        for download in DOWNLOADS.iterdir():
            download.unlink()

    def by_id(self, id_):
        return DRIVER.find_element(By.ID, id_)

    def value(self, id_):
        return DRIVER.execute_script(f"return document.getElementById('{id_}').value")

    def write_file(self, name, data):
        path = WORK / name
        path.write_bytes(data)
        return path

    # Runs `action` and waits until the page has been busy and is no longer.
    def until_done(self, action, timeout=120):
        DRIVER.execute_script("""
            window.testBusy = { seen: false, done: false, states: [] };
            if (window.testObserver) return;
            window.testObserver = new MutationObserver(() => {
              const busy = document.body.getAttribute('aria-busy') === 'true';
              const disabled = [...document.querySelectorAll('button')]
                .filter((b) => b.id !== 'error-ok').map((b) => b.disabled);
              testBusy.states.push({ busy, disabled });
              if (busy) testBusy.seen = true;
              else if (testBusy.seen) testBusy.done = true;
            });
            testObserver.observe(document.body, { attributes: true, attributeFilter: ['aria-busy'] });
        """)
        action()
        WebDriverWait(DRIVER, timeout).until(
            lambda _: DRIVER.execute_script("return testBusy.done"))
        return DRIVER.execute_script("return testBusy.states")

    def import_by_input(self, path):
        return self.until_done(lambda: self.by_id("file").send_keys(str(path)))

    def import_by_drop(self, path, gone=False):
        DRIVER.execute_script("""
            const source = document.createElement('input');
            source.type = 'file';
            source.id = 'test-drop-source';
            document.body.append(source);""")
        self.by_id("test-drop-source").send_keys(str(path))
        if gone:
            # Picked up (the browser notes its size), then taken away before it is read.
            DRIVER.execute_script("return document.getElementById('test-drop-source').files[0].size")
            path.unlink()

        def drop():
            DRIVER.execute_script("""
                const source = document.getElementById('test-drop-source');
                const data = new DataTransfer();
                data.items.add(source.files[0]);
                source.remove();
                const target = document.getElementById('output');
                for (const type of ['dragenter', 'dragover', 'drop']) {
                  target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true,
                                                             dataTransfer: data }));
                }""")
        self.until_done(drop)

    def set_options(self, ticked):
        for box in ("removals", "world", "colours"):
            element = self.by_id(box)
            if element.is_selected() != (box in ticked):
                element.click()

    def click(self, id_):
        return self.until_done(lambda: self.by_id(id_).click())

    def saved(self, name):
        path = DOWNLOADS / name
        WebDriverWait(DRIVER, 30).until(lambda _: path.exists())
        return path.read_bytes()

    def assert_no_console_errors(self):
        errors = [entry for entry in DRIVER.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    # The pane's text as the command writes it: the final line break is the pane's to leave out.
    def assert_pane_is(self, id_, expected):
        self.assertEqual((self.value(id_) + "\n").encode() if expected else
                         self.value(id_).encode(), expected)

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
                        ((), "Записано: CreateObject 3, CreateVehicle 2, CreatePickup 2."
                             " Без вызова: racepickup 1, removeWorldObject 1."),
                        (("removals", "world", "colours"),
                         "Записано: CreateDynamicObject 3, CreateVehicle 2, CreateDynamicPickup 2,"
                         " RemoveBuildingForPlayer 2. Без вызова: racepickup 1."),
                        (("colours",), None)):
                    DRIVER.execute_script("document.getElementById('output').value = ''")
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
        self.assertEqual(self.value("output"), "// mine\nCreateObject(1,1,2,3,4,5,6);")
        self.by_id("save").click()
        self.assertEqual(self.saved("map.pwn"), b"// mine\nCreateObject(1,1,2,3,4,5,6);\n")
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
                    DRIVER.execute_script("document.getElementById('input').value = 'old'")
                    way(self.write_file(name, data))
                    self.assertEqual(self.value("input"), text)

        # A file that cannot be read: the windows' message, and the pane keeps its text.
        self.import_by_drop(self.write_file("gone.map", b"<map>"), gone=True)
        self.assertTrue(self.by_id("error").get_attribute("open"))
        message = self.by_id("error-text").text
        self.assertRegex(message, r'^Cannot open file "gone\.map"\. \S.*\.$')
        self.by_id("error-ok").click()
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
                DRIVER.execute_script(
                    "document.getElementById(arguments[0]).value = arguments[1]", pane, text)
                self.click(button)
                box = self.by_id("error")
                self.assertTrue(box.get_attribute("open"))
                self.assertEqual(self.by_id("error-text").text, message)
                # What the engine wrote before the error stays, as with the command.
                if button == "convert":
                    written = command("map2script", input_bytes=text.encode(), status=1)
                    self.assert_pane_is("output", written)
                else:
                    written = command("script2map", input_bytes=text.encode(), status=1)
                    self.assert_pane_is("input", written)
                self.by_id("error-ok").click()
                self.assertFalse(box.get_attribute("open"))
                selected = DRIVER.execute_script(
                    "const pane = document.activeElement;"
                    "return [pane.id, pane.value.slice(pane.selectionStart, pane.selectionEnd),"
                    "        pane.selectionDirection]")
                self.assertEqual(selected, [pane, text.split("\n")[line], "backward"])
                self.assert_no_console_errors()

        # A text too long for a text box is shown read-only; the line is selected there too.
        good = lines[0] + " " * 150
        long_map = self.write_file("long.map", "\n".join([good] * 7000 + [lines[2], good]).encode())
        self.open()
        self.import_by_input(long_map)
        self.assertEqual(self.by_id("input").tag_name, "div")
        self.click("convert")
        self.assertEqual(self.by_id("error-text").text, "'weapon' is not a valid integer value.")
        self.by_id("error-ok").click()
        selected = DRIVER.execute_script(
            "return [document.activeElement.id, window.getSelection().toString()]")
        self.assertEqual(selected, ["input", lines[2]])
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
        copied = DRIVER.execute_script("""
            const data = new DataTransfer();
            document.getElementById('input').dispatchEvent(
              new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
            const text = data.getData('text/plain');
            return [text.length, text.split('\\n').length, text === document.getElementById('input').value];""")
        self.assertEqual(copied[1:], [PANE_LINES, True])
        DRIVER.switch_to.active_element.send_keys(Keys.DELETE)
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
            return (f"Записано: CreateObject {count['object']}, CreateVehicle {count['vehicle']}."
                    f" Без вызова: {', '.join(f'{k} {n}' for k, n in left)}."
                    f" Масштаб не перенесён: {count['object']}.")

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
                    DRIVER.execute_script("document.getElementById('output').value = ''")
                    self.click("convert")
                    self.assertEqual(self.by_id("status").get_attribute("title"),
                                     status(kinds[:failing] if fails else kinds))
                    if fails:
                        self.assertEqual(self.by_id("error-text").text,
                                         "'weapon' is not a valid integer value.")
                        self.by_id("error-ok").click()
                        selected = DRIVER.execute_script(
                            "return [document.activeElement.id, window.getSelection().toString()]")
                        self.assertEqual(selected, ["input", bad])
                    self.by_id("save").click()
                    self.assertEqual(self.saved("long.pwn"),
                                     command("map2script", str(map_path), status=int(fails)))
                    self.clear_downloads()
                    self.assert_no_console_errors()

    def test_requestsFromThePage_areRefused(self):
        for origin in ORIGINS:
            with self.subTest(origin=origin):
                self.open(origin)
                before = len(SERVER.requests)
                outcomes = DRIVER.execute_async_script("""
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
                      () => done({ results, blocked: blocked.length }), 200));""", SERVER.port)
                self.assertEqual(outcomes["results"], ["refused", "refused"])
                self.assertEqual(outcomes["blocked"], 3)
                self.assertEqual(SERVER.requests[before:], [])
                DRIVER.get_log("browser")  # the refusals' own reports

    def test_keyboardAndScreens_tabOrderLabelsAndAPhone(self):
        self.open()
        self.by_id("input").click()
        order = []
        for _ in range(8):
            order.append(DRIVER.execute_script("return document.activeElement.id"))
            DRIVER.switch_to.active_element.send_keys(Keys.TAB)
        # The windows' order; «Сохранить» follows once there is something to save.
        self.assertEqual(order, ["input", "output", "convert", "reverse", "import", "removals",
                                 "world", "colours"])
        unlabelled = DRIVER.execute_script("""
            return [...document.querySelectorAll('textarea, input:not([type=file]), button')]
              .filter((c) => !(c.labels && c.labels.length) && !c.textContent.trim()
                             && !c.getAttribute('aria-label')).map((c) => c.id);""")
        self.assertEqual(unlabelled, [])
        self.assertEqual(DRIVER.execute_script("return document.documentElement.lang"), "ru")

        DRIVER.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        try:
            DRIVER.refresh()
            layout = DRIVER.execute_script("""
                const right = (id) => document.getElementById(id).getBoundingClientRect().right;
                return { scroll: document.documentElement.scrollWidth,
                         input: document.getElementById('input').getBoundingClientRect().width,
                         rights: ['import', 'convert', 'reverse', 'save', 'colours'].map(right) };""")
            self.assertLessEqual(layout["scroll"], 390)
            self.assertGreater(layout["input"], 350)
            self.assertTrue(all(right <= 390 for right in layout["rights"]), layout)
        finally:
            DRIVER.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.assert_no_console_errors()


def main():
    global PAGE, BIN
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", type=pathlib.Path, required=True)
    parser.add_argument("--bin", type=pathlib.Path, required=True)
    args, rest = parser.parse_known_args()
    PAGE = args.page.resolve()
    BIN = args.bin.resolve()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
