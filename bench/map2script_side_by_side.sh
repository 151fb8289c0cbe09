#!/bin/bash
# Times this build's map2script beside another build's (say, the one before a change) on the
# generated map of 1,000,000 entries, with the output options off and with all three on, on the
# default threads and on one, in alternating rounds, the output discarded; prints the median of
# each and this build's ratio to the other.
# Usage: bench/map2script_side_by_side.sh OTHER_BUILD_DIR [BUILD_DIR] [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"

other=${1:?usage: bench/map2script_side_by_side.sh OTHER_BUILD_DIR [BUILD_DIR] [ROUNDS]}
build=${2:-build}
rounds=${3:-15}
require "$build/bin/map2script" "$build/bin/generate-map" "$other/bin/map2script"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
map=$work/large.map
large_map "$build" "$map"

printf 'map:        %d entries, %d bytes\n' 1000000 "$(stat -c %s "$map")"
printf 'processors: %d\n' "$(nproc)"
# The default threads, and one thread, where a change's cost is not spread over the processors.
for threads in "" "--threads=1"; do
  for options in "" "--removals --world --colours"; do
    these=()
    others=()
    for ((i = 0; i < rounds; i++)); do
      # What a run says on standard error (the warnings) is not timed either.
      # shellcheck disable=SC2086  # the options are words
      these+=("$(seconds "$build/bin/map2script" $threads $options "$map" 2>/dev/null)")
      # shellcheck disable=SC2086
      others+=("$(seconds "$other/bin/map2script" $threads $options "$map" 2>/dev/null)")
    done
    this_median=$(median "${these[@]}")
    other_median=$(median "${others[@]}")
    printf '\nthreads:    %s\n' "${threads:-default}"
    printf 'options:    %s\n' "${options:-none}"
    printf '%-11s %.3f s (median of %d)\n' "this build:" "$this_median" "$rounds"
    printf '%-11s %.3f s (median of %d)\n' "$other:" "$other_median" "$rounds"
    awk -v a="$this_median" -v b="$other_median" 'BEGIN { printf "ratio:      %.3f\n", a / b }'
  done
done
