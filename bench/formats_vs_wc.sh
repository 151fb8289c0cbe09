#!/bin/bash
# Times a format that writes every object, vehicle and pickup of the generated map of 1,000,000
# entries against `wc -l` on the map, and beside map2script's built-in calls; then script2map
# reading those lines back by the same format against `wc -l` on them. Alternating rounds, the
# output of both written to a file, as users run them (map2script's also discarded, to compare
# with the built-in calls); prints the median of each, the ratios and the peak memory of both
# commands.
# Then the threads curve of both ways: 1, 2, 4, 8 and one thread per processor, the output
# discarded and written into a file, each against `wc -l` on what it reads.
# FORMAT is a shipped format's name or a format file; by default, the built-in calls written as a
# format, so that the two compare like with like.
# Usage: bench/formats_vs_wc.sh [BUILD_DIR] [ROUNDS] [FORMAT]
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=${1:-build}
rounds=${2:-11}
format=${3:-}
map2script=$build/bin/map2script
script2map=$build/bin/script2map
require "$map2script" "$script2map" "$build/bin/generate-map"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$format" ]; then
  format=$work/calls.fmt
  cat > "$format" <<'FORMAT'
# The built-in calls, as a format
object: CreateObject({model},{posX:f},{posY:f},{posZ:f},{rotX:f|0},{rotY:f|0},{rotZ:f|0});
vehicle: CreateVehicle({model},{posX:f},{posY:f},{posZ:f},{rotZ:f|0},-1,-1,60000);
pickup: CreatePickup({@pickupModel},22,{posX:f},{posY:f},{posZ:f});
FORMAT
fi
map=$work/large.map
large_map "$build" "$map"
lines=$work/lines.pwn
"$map2script" --format="$format" "$map" > "$lines" 2> /dev/null
cat "$lines" > /dev/null
# The threads must not change a byte, either way.
cmp "$lines" <("$map2script" --threads=1 --format="$format" "$map" 2> /dev/null) ||
  { echo "map2script --format gives other bytes on one thread" >&2; exit 1; }
cmp <("$script2map" --format="$format" "$lines") \
  <("$script2map" --threads=1 --format="$format" "$lines") ||
  { echo "script2map --format gives other bytes on one thread" >&2; exit 1; }

wc_map=() by_format=() discarded=() built_in=() wc_lines=() back=()
for ((i = 0; i < rounds; i++)); do
  wc_map+=("$(seconds wc -l "$map")")
  by_format+=("$(seconds_into "$work/out.pwn" "$map2script" --format="$format" "$map")")
  rm "$work/out.pwn"
  discarded+=("$(seconds "$map2script" --format="$format" "$map")")
  built_in+=("$(seconds "$map2script" "$map")")
  wc_lines+=("$(seconds wc -l "$lines")")
  back+=("$(seconds_into "$work/out.map" "$script2map" --format="$format" "$lines")")
  rm "$work/out.map"
done
forward_kb=$(peak_kb_of "$map2script" --format="$format" "$map")
back_kb=$(peak_kb_of "$script2map" --format="$format" "$lines")

printf 'map:                 %d entries, %d bytes\n' 1000000 "$(stat -c %s "$map")"
printf 'format:              %s\n' "${3:-the built-in calls, as a format}"
printf 'lines:               %d lines, %d bytes\n' "$(wc -l < "$lines")" "$(stat -c %s "$lines")"
printf 'processors:          %d\n' "$(nproc)"
printf 'medians of %d alternating rounds:\n' "$rounds"
awk -v wc_map="$(median "${wc_map[@]}")" -v format="$(median "${by_format[@]}")" \
  -v discarded="$(median "${discarded[@]}")" \
  -v built_in="$(median "${built_in[@]}")" -v wc_lines="$(median "${wc_lines[@]}")" \
  -v back="$(median "${back[@]}")" -v forward_kb="$forward_kb" -v back_kb="$back_kb" 'BEGIN {
  printf "wc -l on the map:    %.3f s\n", wc_map
  printf "map2script --format: %.3f s into a file, ratio %.2f (target: at most 2, 2.8 with 2 processors)\n", format,
    format / wc_map
  printf "  output discarded:  %.3f s, ratio %.2f\n", discarded, discarded / wc_map
  printf "built-in calls:      %.3f s discarded, the format against them %.2f (aim: 1)\n",
    built_in, discarded / built_in
  printf "  peak memory:       %.1f MB (target: under 16 MB)\n", forward_kb / 1024
  printf "wc -l on the lines:  %.3f s\n", wc_lines
  printf "script2map --format: %.3f s into a file, ratio %.2f (target: at most 2, 3.7 with 2 processors)\n", back,
    back / wc_lines
  printf "  peak memory:       %.1f MB (target: under 16 MB)\n", back_kb / 1024
}'
echo "map2script --format=F:"
threads_curve "$rounds" "$map" "$map2script" --format="$format"
echo "script2map --format=F:"
threads_curve "$rounds" "$lines" "$script2map" --format="$format"
echo "(target with 8 or more processors: at most 2 both ways from 8 threads on; more threads never slower)"
