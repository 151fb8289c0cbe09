#!/bin/bash
# Times script2map on the call lines that `map2script --removals --world --colours` writes for
# the generated map of 1,000,000 entries against `wc -l` on the same file, in alternating rounds,
# and prints the median time of each, their ratio and script2map's peak memory. script2map runs with
# its default threads (one per processor) and, for comparison, on one; both also read the calls
# from standard input, through a pipe. Then the threads curve: 1, 2, 4, 8 and one thread per
# processor, the output discarded and written into a file, each against `wc -l`.
# Usage: bench/script2map_vs_wc.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=${1:-build}
rounds=${2:-11}
script2map=$build/bin/script2map
require "$script2map" "$build/bin/map2script" "$build/bin/generate-map"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
large_map "$build" "$work/large.map"
calls=$work/calls.pwn
"$build/bin/map2script" --removals --world --colours "$work/large.map" > "$calls" 2> /dev/null
rm "$work/large.map"
cat "$calls" > /dev/null

time_against_wc "$script2map" "$calls" "$rounds"
peak_kb=$(peak_kb_of "$script2map" "$calls")
# The threads must not change a byte.
cmp <("$script2map" "$calls") <("$script2map" --threads=1 "$calls") ||
  { echo "script2map gives other bytes on one thread" >&2; exit 1; }

printf 'calls:           %d lines, %d bytes\n' "$(wc -l < "$calls")" "$(stat -c %s "$calls")"
report_against_wc script2map "$rounds" "$peak_kb" \
  '(target: at most 2 with 8 or more processors, 2.7 with 2)' '(target: at most 1)'
threads_curve "$rounds" "$calls" "$script2map"
echo "(target with 8 or more processors: at most 2 from 8 threads on; more threads never slower)"
