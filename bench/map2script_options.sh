#!/bin/bash
# Times map2script on a generated map of 1,000,000 entries with its output options off and with
# all three on (--removals --world --colours), in alternating rounds, and prints the median time of
# each and their ratio. Given a second build folder (say, one of an earlier version), it times
# that build's map2script with the options off in the same rounds too.
# Usage: bench/map2script_options.sh [BUILD_DIR] [ROUNDS] [OTHER_BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=${1:-build}
rounds=${2:-7}
other=${3:-}
map2script=$build/bin/map2script
require "$map2script" "$build/bin/generate-map"
[ -z "$other" ] || require "$other/bin/map2script"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
map=$work/large.map
large_map "$build" "$map"

off_times=()
on_times=()
other_times=()
for ((i = 0; i < rounds; i++)); do
  off_times+=("$(seconds "$map2script" "$map")")
  on_times+=("$(seconds "$map2script" --removals --world --colours "$map")")
  [ -n "$other" ] && other_times+=("$(seconds "$other/bin/map2script" "$map")")
done
off_median=$(median "${off_times[@]}")
on_median=$(median "${on_times[@]}")

printf 'map:             %d entries, %d bytes\n' 1000000 "$(stat -c %s "$map")"
printf 'processors:      %d\n' "$(nproc)"
printf 'options off:     %.3f s (median of %d)\n' "$off_median" "$rounds"
printf 'all three on:    %.3f s (median of %d)\n' "$on_median" "$rounds"
awk -v on="$on_median" -v off="$off_median" 'BEGIN {
  printf "ratio:           %.2f (target: at most 1.3)\n", on / off
}'
if [ -n "$other" ]; then
  other_median=$(median "${other_times[@]}")
  printf '%s, options off: %.3f s (median of %d)\n' "$other" "$other_median" "$rounds"
  awk -v off="$off_median" -v other="$other_median" 'BEGIN {
    printf "ratio to it:     %.2f (target: at most 1)\n", off / other
  }'
fi
