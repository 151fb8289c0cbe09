#!/bin/bash
# Checks the packages that `make dist` left in dist/ as a user meets them: lintian on the Debian
# package; the package installed by apt-get with what it needs, then its command, manual page,
# desktop entry and window; the zip unpacked into an empty folder and its commands run under Wine
# on the sample map and its calls, and on the race map with the race format. Runs as root on Debian; the package is removed again at the end.
#   packaging/check-packages.sh WINE_PREFIX
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: check-packages.sh WINE_PREFIX" >&2; exit 2; }
cd "$(dirname "$0")/.."
wine_prefix=$(realpath -m "$1")
package=vornic-telmar-converter
work=$(mktemp -d)
fail() { echo "check-packages: $*" >&2; exit 1; }

shopt -s nullglob
debs=(dist/*.deb)
zips=(dist/*.zip)
pages=(dist/*.html)
[ ${#debs[@]} -eq 1 ] && [ ${#zips[@]} -eq 1 ] && [ ${#pages[@]} -eq 1 ] ||
  fail "dist/ must hold one .deb, one .zip and one .html"
deb=${debs[0]}
zip=${zips[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$deb" = "dist/${package}_${version}_amd64.deb" ] || fail "$deb: not named for version $version"
[ "$zip" = "dist/$package-$version-windows-x64.zip" ] || fail "$zip: not named for version $version"
page=${pages[0]}
[ "$page" = "dist/$package-$version.html" ] || fail "$page: not named for version $version"

echo "-- $page"
# One file that asks for nothing outside itself, under a policy that forbids connections.
grep -qF "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';" "$page" ||
  fail "$page: no policy forbidding connections"
! grep -Eiq '<(script|link|img|iframe)[^>]* (src|href)="(https?:|//)' "$page" ||
  fail "$page: loads something from outside"
grep -q 'AGFzbQ' "$page" || fail "$page: holds no WebAssembly"

echo "-- lintian $deb"
lintian --fail-on error --display-info "$deb"
# Found by the shared-library scan, so they follow the programs' real links.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libqt6widgets6* && $depends == *libc6* ]] || fail "Depends lacks the Qt or C library"

echo "-- apt-get install ./$deb"
# --reinstall: a package left installed by an interrupted run is replaced by this one.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 --reinstall "./$deb"
trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" > /dev/null' EXIT

[ "$(command -v map2script)" = /usr/bin/map2script ] || fail "map2script is not /usr/bin/map2script"
[ "$(map2script --version)" = "map2script $version" ] || fail "map2script --version: not $version"
# The sample as it stands and with every output option, for the Windows command to match.
map2script samples/example.map > "$work/linux.txt"
map2script --removals --world --colours samples/example.map > "$work/linux-options.txt"
grep -q '^CreateObject(1337,' "$work/linux.txt" || fail "map2script converted nothing"
grep -q '^RemoveBuildingForPlayer(' "$work/linux-options.txt" || fail "map2script --removals"
[ "$(man -w map2script)" = /usr/share/man/man1/map2script.1.gz ] || fail "man -w map2script"
man -w vornic-telmar-converter
MANWIDTH=80 man map2script 2> /dev/null | grep -q -- '--threads' || fail "man map2script shows no options"
# The sample's calls back into a map, and that map forward again to the same calls.
[ "$(command -v script2map)" = /usr/bin/script2map ] || fail "script2map is not /usr/bin/script2map"
[ "$(script2map --version)" = "script2map $version" ] || fail "script2map --version: not $version"
script2map "$work/linux-options.txt" > "$work/linux-back.map"
map2script --removals --world --colours "$work/linux-back.map" | cmp - "$work/linux-options.txt" ||
  fail "script2map's map of the sample's calls does not give those calls again"
[ "$(man -w script2map)" = /usr/share/man/man1/script2map.1.gz ] || fail "man -w script2map"
# The shipped formats, built in and beside the programs as files: the same race both ways.
formats=/usr/share/$package/formats
[ "$(map2script --list-formats | cut -d: -f1 | tr '\n' ' ')" = \
  "$(cd "$formats" && ls -- *.fmt | sed 's/\.fmt$//' | tr '\n' ' ')" ] ||
  fail "the formats map2script lists are not the files in $formats"
map2script --format=race samples/race.map > "$work/linux-race.txt"
map2script --format="$formats/race.fmt" samples/race.map | cmp - "$work/linux-race.txt" ||
  fail "the race format's file and the built-in race format differ"
script2map --format=race "$work/linux-race.txt" > "$work/linux-race.map"

entry=/usr/share/applications/org.vornic_telmar.converter.desktop
desktop-file-validate "$entry"
# The window as the menu starts it, offscreen: still running after a few seconds, then closed.
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$program" 2> "$work/window.err" || status=$?
[ $status -eq 124 ] || { cat "$work/window.err" >&2; fail "the window $program ended with status $status"; }
echo "the window ran offscreen until closed"

echo "-- unzip $zip"
mkdir "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked"
folder=$work/unpacked/$package-$version-windows-x64
[ "$(cd "$folder" && ls | tr '\n' ' ')" = "README.txt THIRD-PARTY-NOTICES.txt example.map formats map2script.exe script2map.exe vornic-telmar-converter-$version.html vornic-telmar-converter.exe " ] ||
  fail "the zip holds: $(cd "$work/unpacked" && find . -type f)"
cmp "$folder/$package-$version.html" "$page" || fail "the zip's page is not the one in dist/"
iconv -f UTF-8 -t UTF-8 "$folder/README.txt" > /dev/null || fail "README.txt is no UTF-8"
[ "$(grep -c $'\r$' "$folder/README.txt")" = "$(wc -l < "$folder/README.txt")" ] ||
  fail "README.txt has lines that do not end in CR LF"
wine_run=$PWD/cmake/wine-run
(cd "$folder" && "$wine_run" "$wine_prefix" ./map2script.exe example.map) > "$work/windows.txt"
(cd "$folder" && "$wine_run" "$wine_prefix" ./map2script.exe --removals --world --colours \
  example.map) > "$work/windows-options.txt"
(cd "$folder" && "$wine_run" "$wine_prefix" ./script2map.exe -) < "$work/linux-options.txt" \
  > "$work/windows-back.map"
(cd "$folder" && "$wine_run" "$wine_prefix" ./map2script.exe --format=formats/race.fmt -) \
  < samples/race.map > "$work/windows-race.txt"
(cd "$folder" && "$wine_run" "$wine_prefix" ./script2map.exe --format=race -) \
  < "$work/windows-race.txt" > "$work/windows-race.map"
WINEPREFIX=$wine_prefix wineserver -w
cmp "$work/linux.txt" "$work/windows.txt" || fail "map2script.exe and map2script differ on the sample"
cmp "$work/linux-options.txt" "$work/windows-options.txt" ||
  fail "map2script.exe and map2script differ on the sample with the output options"
cmp "$work/linux-back.map" "$work/windows-back.map" ||
  fail "script2map.exe and script2map differ on the sample's calls"
cmp "$work/linux-race.txt" "$work/windows-race.txt" ||
  fail "map2script.exe and map2script differ on the race map with the race format"
cmp "$work/linux-race.map" "$work/windows-race.map" ||
  fail "script2map.exe and script2map differ on the race format's calls"
echo "map2script.exe and script2map.exe from the zip converted the sample as on Linux"
rm -rf "$work"
