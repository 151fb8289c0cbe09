#!/bin/bash
# Times map2script.exe under Wine against the Linux map2script on a generated map of 1,000,000
# entries, in alternating rounds, and prints the median time of each, their ratio, Wine's start-up
# alone, and whether both give the same bytes.
# Usage: bench/map2script_exe_vs_linux.sh [LINUX_BUILD] [WINDOWS_BUILD] [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"
cd "$(dirname "$0")/.."

build=${1:-build}
windows_build=${2:-build-windows}
rounds=${3:-7}
map2script=$PWD/$build/bin/map2script
exe=$PWD/$windows_build/bin/map2script.exe
for tool in "$map2script" "$build/bin/generate-map" "$exe"; do
  [ -f "$tool" ] || { echo "missing $tool: build first (make build, make windows)" >&2; exit 2; }
done
wine_run=("$PWD/cmake/wine-run" "$PWD/$windows_build/wine")
"${wine_run[@]}"
export WINEPREFIX=$PWD/$windows_build/wine
work=$(mktemp -d)
# One Wine server for all rounds, as on a running Windows.
wineserver -p
trap 'wineserver -k; rm -rf "$work"' EXIT

large_map "$build" "$work/large.map"
cd "$work"  # Wine is given the map by a relative name, which needs no drive letter


"$map2script" large.map > linux.out
"${wine_run[@]}" "$exe" large.map > windows.out
if cmp -s linux.out windows.out; then same=yes; else same=NO; fi

linux_times=()
exe_times=()
start_times=()
for ((i = 0; i < rounds; i++)); do
  linux_times+=("$(seconds "$map2script" large.map)")
  exe_times+=("$(seconds "${wine_run[@]}" "$exe" large.map)")
  start_times+=("$(seconds "${wine_run[@]}" "$exe" --version)")
done
linux_median=$(median "${linux_times[@]}")
exe_median=$(median "${exe_times[@]}")
start_median=$(median "${start_times[@]}")

printf 'map:                     %d entries, %d bytes\n' 1000000 "$(stat -c %s large.map)"
printf 'map2script (Linux):      %.3f s (median of %d)\n' "$linux_median" "$rounds"
printf 'map2script.exe (Wine):   %.3f s (median of %d)\n' "$exe_median" "$rounds"
printf 'Wine start-up alone:     %.3f s (map2script.exe --version)\n' "$start_median"
awk -v exe="$exe_median" -v linux="$linux_median" -v start="$start_median" 'BEGIN {
  printf "ratio:                   %.2f (%.2f without the start-up)\n", exe / linux,
    (exe - start) / linux
}'
printf 'same output bytes:       %s\n' "$same"
