#!/bin/bash
# Times map2script on a generated map of 1,000,000 entries without and with --summary, in
# alternating rounds, and prints the median time of each and their ratio. Given a second build
# folder (say, one from before the counting came in), it times that build's map2script in the
# same rounds too, and the ratios to it. The same again on a race map: the generated map with
# the elements that real race maps hold between their entries (a checkpoint, spawn point or race
# pickup after every other line, about 30 % of its lines) and one object in 70 scaled, so that
# the counting has its usual work to do. Wall times on a shared machine move by a tenth from run
# to run, so where valgrind is installed the script also counts the instructions of one thread on
# both maps cut to 50,000 entries, which do not move.
# Usage: bench/map2script_summary.sh [BUILD_DIR] [ROUNDS] [OTHER_BUILD_DIR]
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
large_map "$build" "$work/large.map"
# The race map made of a generated map.
race() {
  awk '{
  if (/<object / && NR % 70 == 0) sub(/scale="1"/, "scale=\"1.5\"")
  print
  if (NR % 2 == 0 && !/<\/?map/) {
    k = NR % 6
    if (k == 0) print "    <checkpoint id=\"checkpoint (" NR ")\" type=\"checkpoint\" nextid=\"c\" posX=\"1\" posY=\"2\" posZ=\"3\" size=\"4\"></checkpoint>"
    else if (k == 2) print "    <spawnpoint id=\"spawnpoint (" NR ")\" vehicle=\"411\" posX=\"1\" posY=\"2\" posZ=\"3\" rotX=\"0\" rotY=\"0\" rotZ=\"90\"></spawnpoint>"
    else print "    <racepickup id=\"racepickup (" NR ")\" type=\"nitro\" vehicle=\"522\" posX=\"1\" posY=\"2\" posZ=\"3\"></racepickup>"
  }
}' "$1"
}
race "$work/large.map" > "$work/race.map"
cat "$work/race.map" > /dev/null

# The summary goes to standard error; only the time matters here.
summary() { "$@" 2> /dev/null; }

for name in large race; do
  map=$work/$name.map
  off_times=()
  on_times=()
  other_times=()
  for ((i = 0; i < rounds; i++)); do
    off_times+=("$(seconds "$map2script" "$map")")
    on_times+=("$(seconds summary "$map2script" --summary "$map")")
    [ -n "$other" ] && other_times+=("$(seconds "$other/bin/map2script" "$map")")
  done
  off_median=$(median "${off_times[@]}")
  on_median=$(median "${on_times[@]}")
  printf '%s map:       %d lines, %d bytes\n' "$name" "$(wc -l < "$map")" "$(stat -c %s "$map")"
  printf '  without --summary: %.3f s (median of %d)\n' "$off_median" "$rounds"
  printf '  with --summary:    %.3f s (median of %d)\n' "$on_median" "$rounds"
  awk -v on="$on_median" -v off="$off_median" 'BEGIN { printf "  ratio:             %.2f\n", on / off }'
  if [ -n "$other" ]; then
    other_median=$(median "${other_times[@]}")
    printf '  %s: %.3f s (median of %d)\n' "$other" "$other_median" "$rounds"
    awk -v on="$on_median" -v off="$off_median" -v other="$other_median" 'BEGIN {
      printf "  without --summary against it: %.2f (target: at most 1.05)\n", off / other
      printf "  with --summary against it:    %.2f (target: at most 1.1)\n", on / other
    }'
  fi
done
printf 'processors: %d\n' "$(nproc)"
"$map2script" --summary "$work/race.map" 2>&1 > /dev/null | sed 's/^/race map: /'

command -v valgrind > /dev/null || exit 0
# Instructions of one run on one thread.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null |
    sed -n 's/.*refs: *//p' | tr -d ,
}
"$build/bin/generate-map" 50000 > "$work/small.map"
race "$work/small.map" > "$work/small-race.map"
for name in small small-race; do
  map=$work/$name.map
  off=$(instructions "$map2script" --threads=1 "$map")
  on=$(instructions "$map2script" --threads=1 --summary "$map")
  printf '%s map, instructions: %d without --summary, %d with it (%.3f)\n' "$name" "$off" "$on" \
    "$(awk -v a="$on" -v b="$off" 'BEGIN { print a / b }')"
  if [ -n "$other" ]; then
    before=$(instructions "$other/bin/map2script" --threads=1 "$map")
    awk -v a="$off" -v b="$on" -v c="$before" -v o="$other" 'BEGIN {
      printf "  %s: %d; without --summary against it %.3f, with it %.3f\n", o, c, a / c, b / c
    }'
  fi
done
