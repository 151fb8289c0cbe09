# make run           install what is missing, build, open the converter window
# make test          install what is missing, build, run every test
# make windows       install what is missing, cross-build the Windows programs into build-windows/bin
# make windows-test  that, then run their tests under Wine, the window's on a virtual display
# make web           install what is missing, build the page: build-web/vornic-telmar-converter.html
# make web-test      that, then test the page in headless Chromium against the commands
# make dist          all three builds, then the Debian package, the Windows zip and the page into dist/
BUILD ?= build
WINDOWS_BUILD ?= build-windows
WEB_BUILD ?= build-web
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WINE_PREFIX = $(abspath $(WINDOWS_BUILD))/wine

.PHONY: all deps build run test clean windows-deps windows windows-test web-deps web web-test \
  dist-deps dist

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(VTC_CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/vornic-telmar-converter

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

windows-deps:
	@scripts/install-deps.sh windows

windows: windows-deps
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DVTC_WEB_PAGE=$(abspath $(WEB_BUILD))/vornic-telmar-converter.html $(VTC_CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# One Wine session on one virtual display for all the tests: started, and warmed by a first
# program, before ctest lists the tests (which has a short time limit), and ended, with all its
# processes, before the display goes away.
windows-test: windows
	cmake/wine-run $(WINE_PREFIX)
	WINEPREFIX=$(WINE_PREFIX) xvfb-run -a -s "-screen 0 1920x1200x24" sh -c '\
	  wineserver -p && cmake/wine-run "$$WINEPREFIX" cmd /c exit; \
	  ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS); status=$$?; \
	  wineserver -k; wineserver -w; exit $$status'

web-deps:
	@scripts/install-deps.sh web

# Emscripten's JavaScript steps find their modules through NODE_PATH, which a node other than
# Debian's does not look in by itself.
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

web: web-deps
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release $(VTC_CMAKE_FLAGS)
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The page's results are checked against the commands, built here for this machine. Debian's
# own Python, which has Selenium. Every test file runs, whichever of them fails.
WEB_TESTS = page_test format_test
web-test: web deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(VTC_CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target map2script script2map generate-map
	status=0; for test in $(WEB_TESTS); do \
	  /usr/bin/python3 tests/web/$$test.py --page $(WEB_BUILD)/vornic-telmar-converter.html \
	    --bin $(BUILD)/bin || status=1; \
	done; exit $$status

dist-deps:
	@scripts/install-deps.sh dist

# CPack works in each build's own packages/ folder; dist/ gets only the two packages and the
# page. The page is built first: the Windows zip carries it too.
dist: dist-deps web build windows
	rm -rf $(BUILD)/packages $(WINDOWS_BUILD)/packages dist
	cpack --config $(BUILD)/CPackConfig.cmake -B $(abspath $(BUILD))/packages
	cpack --config $(WINDOWS_BUILD)/CPackConfig.cmake -B $(abspath $(WINDOWS_BUILD))/packages
	mkdir -p dist
	cp $(BUILD)/packages/*.deb $(WINDOWS_BUILD)/packages/*.zip dist/
	cp $(WEB_BUILD)/vornic-telmar-converter.html \
	  dist/vornic-telmar-converter-$$(dpkg-deb -f dist/*.deb Version).html

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(WEB_BUILD) dist
