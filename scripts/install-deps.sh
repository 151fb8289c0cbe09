#!/bin/sh
# Installs, through apt-get, whichever of the packages below are missing.
#   install-deps.sh          what building, running and testing need
#   install-deps.sh ci       that, plus what the CI checks need (sanitizers, fuzzing,
#                            desktop-file validation, checking the packages)
#   install-deps.sh windows  what cross-building the Windows programs and testing them under
#                            Wine need (GoogleTest is built from Debian's sources for MinGW)
#   install-deps.sh dist     what making the packages needs beyond the three builds (the
#                            shared-library scan for the Debian package's dependencies)
#   install-deps.sh web      what building the page (Emscripten) and testing it in a real
#                            browser (headless Chromium through WebDriver) need
set -eu

BASE="cmake make g++ libgtest-dev libbenchmark-dev qt6-base-dev qt6-base-dev-tools libgl-dev
      qt6-translations-l10n fonts-liberation time man-db"
CI="clang libclang-rt-dev desktop-file-utils appstream lintian unzip"
WINDOWS="cmake make g++-mingw-w64-x86-64 googletest wine wine64 xvfb xauth"
DIST="cmake dpkg-dev file"
WEB="cmake make g++ emscripten nodejs python3 chromium chromium-driver python3-selenium"

case "${1:-}" in
  "") wanted=$BASE ;;
  ci) wanted="$BASE $CI $WEB" ;;
  windows) wanted=$WINDOWS ;;
  dist) wanted="$DIST $WEB" ;;
  web) wanted=$WEB ;;
  *) echo "usage: install-deps.sh [ci|windows|dist|web]" >&2; exit 2 ;;
esac

missing=""
for package in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
