#!/bin/bash
# Times map2script on a collection of small maps, named on one command line: a generated map of
# 1,000,000 entries cut into files of 100 lines. In alternating rounds it times `wc -l` over the
# same files, map2script with its default threads (one per processor) and map2script on one
# thread, and prints the median time of each, the two ratios and map2script's peak memory.
# With a Windows build, it also times map2script.exe under Wine on the same files, with its
# default threads and on one; Windows takes a command line of 32,767 characters at most, so there
# the names go to it through xargs, a few thousand at a time, the same way for both.
# Usage: bench/map2script_collection.sh [BUILD_DIR] [ROUNDS] [WINDOWS_BUILD]
set -euo pipefail
source "$(dirname "$0")/timing.sh"
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-7}
windows_build=${3:-}
map2script=$PWD/$build/bin/map2script
require "$map2script" "$build/bin/generate-map"
if [ -n "$windows_build" ]; then
  exe=$PWD/$windows_build/bin/map2script.exe
  [ -f "$exe" ] || { echo "missing $exe: build first (make windows)" >&2; exit 2; }
  wine_run=("$PWD/cmake/wine-run" "$PWD/$windows_build/wine")
  "${wine_run[@]}"
  export WINEPREFIX=$PWD/$windows_build/wine
fi

work=$(mktemp -d)
if [ -n "$windows_build" ]; then
  # One Wine server for all rounds, as on a running Windows.
  wineserver -p
  trap 'wineserver -k; rm -rf "$work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
large_map "$build" "$work/large.map"
cd "$work"  # short relative names, which Wine takes without a drive letter
mkdir maps
split -l 100 -a 5 -d large.map maps/m
rm large.map
files=(maps/*)
cat "${files[@]}" > /dev/null  # every tool reads from the page cache

# map2script.exe over the files, with the given options, through as many command lines as it takes.
exe_over_files() { printf '%s\n' "${files[@]}" | xargs -s 30000 "${wine_run[@]}" "$exe" "$@"; }

# The timed runs discard their output: check once that every way gives the same bytes.
"$map2script" "${files[@]}" > threads.out 2> /dev/null
"$map2script" --threads=1 "${files[@]}" 2> /dev/null | cmp -s - threads.out && same=yes || same=NO
if [ -n "$windows_build" ]; then
  exe_over_files | cmp -s - threads.out && exe_same=yes || exe_same=NO
  exe_over_files --threads=1 | cmp -s - threads.out || exe_same=NO
fi
rm threads.out

wc_times=()
tool_times=()
one_times=()
exe_times=()
exe_one_times=()
for ((i = 0; i < rounds; i++)); do
  wc_times+=("$(seconds wc -l "${files[@]}")")
  tool_times+=("$(seconds "$map2script" "${files[@]}")")
  one_times+=("$(seconds "$map2script" --threads=1 "${files[@]}")")
  if [ -n "$windows_build" ]; then
    exe_times+=("$(seconds exe_over_files)")
    exe_one_times+=("$(seconds exe_over_files --threads=1)")
  fi
done
wc_median=$(median "${wc_times[@]}")
tool_median=$(median "${tool_times[@]}")
one_median=$(median "${one_times[@]}")
peak_kb=$(peak_kb_of "$map2script" "${files[@]}")

printf 'collection:      %d files, %d bytes\n' "${#files[@]}" "$(cat "${files[@]}" | wc -c)"
printf 'processors:      %d\n' "$(nproc)"
printf 'wc -l:           %.3f s (median of %d)\n' "$wc_median" "$rounds"
printf 'map2script:      %.3f s (median of %d)\n' "$tool_median" "$rounds"
printf '  --threads=1:   %.3f s (median of %d)\n' "$one_median" "$rounds"
awk -v tool="$tool_median" -v one="$one_median" -v wc="$wc_median" -v kb="$peak_kb" 'BEGIN {
  printf "ratio to wc -l:  %.2f (target: at most 1.3)\n", tool / wc
  printf "  --threads=1:   %.2f\n", one / wc
  printf "threads vs one:  %.2f (target: at most 1)\n", tool / one
  printf "peak memory:     %.1f MB (target: under 16 MB)\n", kb / 1024
}'
printf 'same output bytes with threads and without: %s\n' "$same"
if [ -n "$windows_build" ]; then
  exe_median=$(median "${exe_times[@]}")
  exe_one_median=$(median "${exe_one_times[@]}")
  printf 'map2script.exe under Wine (%d command lines):\n' \
    "$(printf '%s\n' "${files[@]}" | xargs -s 30000 echo | wc -l)"
  printf '  threads:       %.3f s (median of %d)\n' "$exe_median" "$rounds"
  printf '  --threads=1:   %.3f s (median of %d)\n' "$exe_one_median" "$rounds"
  awk -v exe="$exe_median" -v one="$exe_one_median" 'BEGIN {
    printf "  threads vs one: %.2f (target: at most 1)\n", exe / one
  }'
  printf '  same output bytes as on Linux: %s\n' "$exe_same"
fi
