#!/bin/bash
# Times map2script on a generated map of 1,000,000 entries against `wc -l` on the same file, in
# alternating rounds, and prints the median time of each, their ratio and map2script's peak memory.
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
printf 'wc -l:           %.3f s (median of %d)\n' "$wc_median" "$rounds"
printf 'map2script:      %.3f s (median of %d)\n' "$tool_median" "$rounds"
printf '  --threads=1:   %.3f s (median of %d)\n' "$one_median" "$rounds"
printf 'standard input:  %.3f s, --threads=1: %.3f s (median of %d)\n' "$piped_median" \
  "$piped_one_median" "$rounds"
awk -v tool="$tool_median" -v one="$one_median" -v wc="$wc_median" -v kb="$peak_kb" \
  -v piped="$piped_median" -v piped_one="$piped_one_median" 'BEGIN {
  printf "ratio:           %.2f (target: at most 3)\n", tool / wc
  printf "  --threads=1:   %.2f\n", one / wc
  printf "threads vs one:  %.2f on the file, %.2f on standard input (target: at most 1)\n",
    tool / one, piped / piped_one
  printf "peak memory:     %.1f MB (target: under 16 MB)\n", kb / 1024
}'
