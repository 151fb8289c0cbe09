#!/bin/bash
# Times map2script on a generated map of 1,000,000 entries against `wc -l` on the same file, in
# alternating rounds, and prints the best time of each, their ratio and map2script's peak memory.
# map2script runs with its default threads (one per processor) and, for comparison, on one; both
# also read the map from standard input, through a pipe, where threads must not be slower either.
# Usage: bench/map2script_vs_wc.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=${1:-build}
rounds=${2:-7}
map2script=$build/bin/map2script
require "$map2script" "$build/bin/generate-map"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
map=$work/large.map
large_map "$build" "$map"

time_against_wc "$map2script" "$map" "$rounds"
peak_kb=$(/usr/bin/time -f %M "$map2script" "$map" 2>&1 > /dev/null)

printf 'map:             %d entries, %d bytes\n' 1000000 "$(stat -c %s "$map")"
printf 'processors:      %d\n' "$(nproc)"
printf 'wc -l:           %.3f s (best of %d)\n' "$wc_best" "$rounds"
printf 'map2script:      %.3f s (best of %d)\n' "$tool_best" "$rounds"
printf '  --threads=1:   %.3f s (best of %d)\n' "$one_best" "$rounds"
printf 'standard input:  %.3f s, --threads=1: %.3f s (best of %d)\n' "$piped_best" \
  "$piped_one_best" "$rounds"
awk -v tool="$tool_best" -v one="$one_best" -v wc="$wc_best" -v kb="$peak_kb" \
  -v piped="$piped_best" -v piped_one="$piped_one_best" 'BEGIN {
  printf "ratio:           %.2f (target: at most 3)\n", tool / wc
  printf "  --threads=1:   %.2f\n", one / wc
  printf "threads vs one:  %.2f on the file, %.2f on standard input (target: at most 1)\n",
    tool / one, piped / piped_one
  printf "peak memory:     %.1f MB (target: under 16 MB)\n", kb / 1024
}'
