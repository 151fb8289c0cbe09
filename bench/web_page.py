#!/usr/bin/python3
"""Times the page in headless Chromium on the generated map of 1,000,000 entries against
map2script --threads=1 on the same file, side by side in alternating rounds (each opens the page
afresh, imports the map and times the first conversion after the import, then a second one),
then its calls converted back against script2map --threads=1, and prints the ratios, the longest
time the page's main thread was blocked while converting (long-task records) and the page's size
in bytes.

    bench/web_page.py [BUILD_DIR] [WEB_BUILD_DIR] [ROUNDS]    (Debian's /usr/bin/python3)
"""

import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# Clicks a button and resolves, once the page is no longer busy, with the time from the click
# and the longest main-thread block (long task) in between, both in seconds.
TIMED_CLICK = """
const [id, done] = [arguments[0], arguments[arguments.length - 1]];
const tasks = [];
const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries()));
observer.observe({ type: 'longtask' });
const busy = new MutationObserver(() => {
  if (document.body.hasAttribute('aria-busy')) return;
  const end = performance.now();
  busy.disconnect();
  // Long tasks are reported after they end; one frame more lets the last one in.
  requestAnimationFrame(() => setTimeout(() => {
    tasks.push(...observer.takeRecords());
    observer.disconnect();
    const blocks = tasks.filter((t) => t.startTime + t.duration >= start && t.startTime <= end)
      .map((t) => t.duration);
    done({ seconds: (end - start) / 1000, longest: Math.max(0, ...blocks) / 1000 });
  }, 100));
});
busy.observe(document.body, { attributes: true, attributeFilter: ['aria-busy'] });
const start = performance.now();
document.getElementById(id).click();
"""


def seconds(command):
    start = time.perf_counter()
    # What a command says on standard error (map2script's warnings) is neither timed nor shown.
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build")
    web_build = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else "build-web")
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    page = (web_build / "vornic-telmar-converter.html").resolve()
    map2script = build / "bin" / "map2script"
    script2map = build / "bin" / "script2map"
    for needed in (page, map2script, script2map, build / "bin" / "generate-map"):
        if not needed.exists():
            sys.exit(f"missing {needed}: build first (make build web)")

    work = pathlib.Path(tempfile.mkdtemp(prefix="web-bench-"))
    map_path = work / "large.map"
    with map_path.open("wb") as out:
        subprocess.run([build / "bin" / "generate-map", "1000000"], stdout=out, check=True)
    map_size = map_path.stat().st_size

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1280,800", f"--user-data-dir={work / 'profile'}"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(600)
    try:
        # Each round as a new user meets the page: opened afresh, the map imported, then the
        # first conversion after the import timed.
        imports, page_times, again_times, blocks, tool_times = [], [], [], [], []
        for _ in range(rounds):
            driver.get(page.as_uri())
            start = time.perf_counter()
            driver.find_element(By.ID, "file").send_keys(str(map_path))
            WebDriverWait(driver, 600).until(lambda d: d.execute_script(
                "return !document.body.hasAttribute('aria-busy') &&"
                " document.getElementById('input-note').hidden === false"))
            imports.append(time.perf_counter() - start)
            result = driver.execute_async_script(TIMED_CLICK, "convert")
            page_times.append(result["seconds"])
            blocks.append(result["longest"])
            # The same again, into an empty pane: the engine's code is compiled fully by now.
            driver.execute_script("document.getElementById('output').value = ''")
            again = driver.execute_async_script(TIMED_CLICK, "convert")
            again_times.append(again["seconds"])
            blocks.append(again["longest"])
            tool_times.append(seconds([map2script, "--threads=1", map_path]))
        # Back: the lower pane's calls into the upper pane's map, beside script2map on the same
        # calls, saved as the page saves them.
        calls_path = work / "calls.pwn"
        with calls_path.open("wb") as out:
            subprocess.run([map2script, map_path], stdout=out, stderr=subprocess.DEVNULL,
                           check=True)
        back_times, back_blocks, back_tool_times = [], [], []
        for _ in range(rounds):
            back = driver.execute_async_script(TIMED_CLICK, "reverse")
            back_times.append(back["seconds"])
            back_blocks.append(back["longest"])
            back_tool_times.append(seconds([script2map, "--threads=1", calls_path]))
    finally:
        driver.quit()
        subprocess.run(["rm", "-rf", str(work)], check=False)

    page_median, tool_median = statistics.median(page_times), statistics.median(tool_times)
    print(f"map: 1,000,000 entries, {map_size} bytes")
    print(f"page size: {page.stat().st_size} bytes")
    print(f"page import, median of {rounds}: {statistics.median(imports):.2f} s")
    print(f"page convert, the first after each import (click to aria-busy gone), median of"
          f" {rounds}: {page_median:.3f} s")
    print(f"map2script --threads=1, median of {rounds}: {tool_median:.3f} s")
    print(f"ratio: {page_median / tool_median:.2f} (target: at most 3)")
    again_median = statistics.median(again_times)
    print(f"page convert again, into an empty pane, median of {rounds}: {again_median:.3f} s,"
          f" ratio {again_median / tool_median:.2f}")
    print(f"longest main-thread block while converting: {max(blocks) * 1000:.0f} ms"
          f" (each round: {', '.join(f'{b * 1000:.0f}' for b in blocks)}; target: under 200 ms)")
    back_median, back_tool = statistics.median(back_times), statistics.median(back_tool_times)
    print(f"page convert back (the calls to a map), median of {rounds}: {back_median:.3f} s;"
          f" script2map --threads=1: {back_tool:.3f} s; ratio {back_median / back_tool:.2f};"
          f" longest block {max(back_blocks) * 1000:.0f} ms")


if __name__ == "__main__":
    main()
