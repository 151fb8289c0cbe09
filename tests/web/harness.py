"""What the page's tests share: one headless Chromium driven through WebDriver as a person would
use the page, a web server for it, the commands whose results the page's are compared with, and
the steps a test takes. A test file imports setUpModule and tearDownModule from here, derives its
tests from PageTest and calls main():

    TEST.py --page build-web/vornic-telmar-converter.html --bin build/bin [unittest args]
"""

import argparse
import functools
import http.server
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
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


def command(name, *args, input_bytes=None, status=0, with_stderr=False):
    """What the command writes to its output, with what it writes to stderr if `with_stderr`."""
    result = subprocess.run([str(BIN / name), *args], input=input_bytes, capture_output=True,
                            check=False)
    if result.returncode != status:
        raise AssertionError(f"{name} {args}: status {result.returncode}: {result.stderr!r}")
    return (result.stdout, result.stderr) if with_stderr else result.stdout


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
    @property
    def driver(self):
        return DRIVER

    @property
    def server(self):
        return SERVER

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

    # Sets a text box's text as a script would, without the events typing sends.
    def set_text(self, id_, text):
        DRIVER.execute_script("document.getElementById(arguments[0]).value = arguments[1]",
                              id_, text)

    # Clicks the error box's OK and waits until the page has handled the box's closing (it
    # selects the failing line then, in a task of its own after the click).
    def acknowledge_error(self):
        DRIVER.execute_script("""
            window.testErrorClosed = false;
            document.getElementById('error').addEventListener(
              'close', () => { window.testErrorClosed = true; }, { once: true });
        """)
        self.by_id("error-ok").click()
        WebDriverWait(DRIVER, 10).until(
            lambda _: DRIVER.execute_script("return window.testErrorClosed"))

    # The focused text box's id, its selected text and the selection's direction.
    def selected(self):
        return DRIVER.execute_script(
            "const box = document.activeElement;"
            "return [box.id, box.value.slice(box.selectionStart, box.selectionEnd),"
            "        box.selectionDirection]")

    # The focused element's id and the page's selected text, for a pane shown read-only.
    def selected_in_view(self):
        return DRIVER.execute_script(
            "return [document.activeElement.id, window.getSelection().toString()]")

    # The status line's tool tip: the line's whole text, then each warning it counts, a line each.
    def assert_status_title(self, status):
        title = self.by_id("status").get_attribute("title")
        said = re.search(r" Внимание: (\d+)\.$", status)
        warnings = int(said.group(1)) if said else 0
        self.assertEqual(title.split("\n")[0], status)
        self.assertEqual(len(title.split("\n")), 1 + warnings, title)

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


def main():
    global PAGE, BIN
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", type=pathlib.Path, required=True)
    parser.add_argument("--bin", type=pathlib.Path, required=True)
    args, rest = parser.parse_known_args()
    PAGE = args.page.resolve()
    BIN = args.bin.resolve()
    unittest.main(module="__main__", argv=[sys.argv[0], *rest], verbosity=2)
