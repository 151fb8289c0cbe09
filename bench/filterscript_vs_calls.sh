#!/bin/bash
# Times the shipped `filterscript` format on the generated map of 1,000,000 entries against the
# built-in calls, without options and with the two that write what it writes besides them
# (--removals --colours), in alternating rounds, the output discarded and written into a file;
# prints the median of each, the ratios and the peak memory. The filterscript's arrays are as large
# as the counts in its first lines, so it holds its lines until every entry is converted: its
# memory grows with its output, which the built-in calls' does not.
# Usage: bench/filterscript_vs_calls.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=${1:-build}
rounds=${2:-11}
map2script=$build/bin/map2script
require "$map2script" "$build/bin/generate-map"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
map=$work/large.map
large_map "$build" "$map"
# The threads must not change a byte.
cmp <("$map2script" --format=filterscript "$map" 2>/dev/null) \
  <("$map2script" --threads=1 --format=filterscript "$map" 2>/dev/null) ||
  { echo "map2script --format=filterscript gives other bytes on one thread" >&2; exit 1; }

script=() calls=() options=() script_file=() calls_file=() options_file=()
for ((i = 0; i < rounds; i++)); do
  script+=("$(seconds "$map2script" --format=filterscript "$map" 2>/dev/null)")
  calls+=("$(seconds "$map2script" "$map" 2>/dev/null)")
  options+=("$(seconds "$map2script" --removals --colours "$map" 2>/dev/null)")
  script_file+=("$(seconds_into "$work/out.pwn" "$map2script" --format=filterscript "$map" 2>/dev/null)")
  rm "$work/out.pwn"
  calls_file+=("$(seconds_into "$work/out.pwn" "$map2script" "$map" 2>/dev/null)")
  rm "$work/out.pwn"
  options_file+=("$(seconds_into "$work/out.pwn" "$map2script" --removals --colours "$map" 2>/dev/null)")
  rm "$work/out.pwn"
done
script_kb=$(peak_kb_of "$map2script" --format=filterscript "$map")
calls_kb=$(peak_kb_of "$map2script" "$map")

printf 'map:                 %d entries, %d bytes\n' 1000000 "$(stat -c %s "$map")"
printf 'filterscript:        %d bytes\n' \
  "$("$map2script" --format=filterscript "$map" 2>/dev/null | wc -c)"
printf 'processors:          %d\n' "$(nproc)"
printf 'medians of %d alternating rounds:\n' "$rounds"
awk -v script="$(median "${script[@]}")" -v calls="$(median "${calls[@]}")" \
  -v options="$(median "${options[@]}")" -v script_file="$(median "${script_file[@]}")" \
  -v calls_file="$(median "${calls_file[@]}")" -v options_file="$(median "${options_file[@]}")" \
  -v script_kb="$script_kb" -v calls_kb="$calls_kb" 'BEGIN {
  printf "                     discarded           into a file\n"
  printf "filterscript:        %.3f s             %.3f s\n", script, script_file
  printf "built-in calls:      %.3f s  ratio %.2f  %.3f s  ratio %.2f (target: at most 1.5)\n",
    calls, script / calls, calls_file, script_file / calls_file
  printf "  --removals --colours: %.3f s  ratio %.2f  %.3f s  ratio %.2f\n",
    options, script / options, options_file, script_file / options_file
  printf "peak memory:         filterscript %.1f MB, built-in calls %.1f MB\n",
    script_kb / 1024, calls_kb / 1024
}'
