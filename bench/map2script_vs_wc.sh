#!/bin/bash
# Times map2script on a generated map of 1,000,000 entries against `wc -l` on the same file, in
# alternating rounds, and prints the median time of each, their ratio and map2script's peak memory.
# map2script runs with its default threads (one per processor) and, for comparison, on one; both
# also read the map from standard input, through a pipe, where threads must not be slower either.
# Then the threads curve: 1, 2, 4, 8 and one thread per processor, the output discarded and
# written into a file, each against `wc -l`.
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
peak_kb=$(peak_kb_of "$map2script" "$map")

printf 'map:             %d entries, %d bytes\n' 1000000 "$(stat -c %s "$map")"
report_against_wc map2script "$rounds" "$peak_kb" \
  '(target: at most 1.5 with 8 or more processors, 2.2 with 2)' '(target: at most 1)'
threads_curve "$rounds" "$map" "$map2script"
echo "(target with 8 or more processors: at most 1.5 from 8 threads on; more threads never slower)"
