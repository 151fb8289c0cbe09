#!/bin/bash
# Times this build's map2script --format beside another build's (say, the one before a change) on
# the generated map of 1,000,000 entries, in alternating rounds, the output discarded, for formats
# without parts or counts, which stream: the built-in calls written as a format (with {@i}, whose
# numbers go in once the entries before are counted, and without), and the shipped `values`.
# Prints the median of each and this build's ratio to the other; then, where valgrind is
# installed, the instructions of one thread on the map cut to 50,000 entries, which do not move
# with the machine's load.
# Usage: bench/formats_side_by_side.sh OTHER_BUILD_DIR [BUILD_DIR] [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/timing.sh"

other=${1:?usage: bench/formats_side_by_side.sh OTHER_BUILD_DIR [BUILD_DIR] [ROUNDS]}
build=${2:-build}
rounds=${3:-15}
require "$build/bin/map2script" "$build/bin/generate-map" "$other/bin/map2script"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/calls.fmt" <<'FORMAT'
# The built-in calls, as a format
object: CreateObject({model},{posX:f},{posY:f},{posZ:f},{rotX:f|0},{rotY:f|0},{rotZ:f|0});
vehicle: CreateVehicle({model},{posX:f},{posY:f},{posZ:f},{rotZ:f|0},-1,-1,60000);
pickup: CreatePickup({@pickupModel},22,{posX:f},{posY:f},{posZ:f});
FORMAT
cat > "$work/numbered.fmt" <<'FORMAT'
# The built-in calls kept in arrays, as a format
object: gObjects[{@i}] = CreateObject({model},{posX:f},{posY:f},{posZ:f},{rotX:f|0},{rotY:f|0},{rotZ:f|0});
vehicle: gVehicles[{@i}] = CreateVehicle({model},{posX:f},{posY:f},{posZ:f},{rotZ:f|0},-1,-1,60000);
pickup: gPickups[{@i}] = CreatePickup({@pickupModel},22,{posX:f},{posY:f},{posZ:f});
FORMAT
map=$work/large.map
large_map "$build" "$map"
formats=("$work/calls.fmt" "$work/numbered.fmt" values)

printf 'map:        %d entries, %d bytes\n' 1000000 "$(stat -c %s "$map")"
printf 'processors: %d\n' "$(nproc)"
for format in "${formats[@]}"; do
  cmp <("$build/bin/map2script" --format="$format" "$map" 2>/dev/null) \
    <("$other/bin/map2script" --format="$format" "$map" 2>/dev/null) ||
    echo "note: the two builds write other bytes by $(basename "$format")"
  these=()
  others=()
  for ((i = 0; i < rounds; i++)); do
    these+=("$(seconds "$build/bin/map2script" --format="$format" "$map" 2>/dev/null)")
    others+=("$(seconds "$other/bin/map2script" --format="$format" "$map" 2>/dev/null)")
  done
  this_median=$(median "${these[@]}")
  other_median=$(median "${others[@]}")
  printf '\nformat:     %s\n' "$(basename "$format")"
  printf '%-11s %.3f s (median of %d)\n' "this build:" "$this_median" "$rounds"
  printf '%-11s %.3f s (median of %d)\n' "$other:" "$other_median" "$rounds"
  awk -v a="$this_median" -v b="$other_median" 'BEGIN { printf "ratio:      %.3f (target: 1)\n", a / b }'
done

command -v valgrind > /dev/null || exit 0
# Instructions of one run on one thread.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null |
    sed -n 's/.*refs: *//p' | tr -d ,
}
"$build/bin/generate-map" 50000 > "$work/small.map"
echo
for format in "${formats[@]}"; do
  this=$(instructions "$build/bin/map2script" --threads=1 --format="$format" "$work/small.map")
  before=$(instructions "$other/bin/map2script" --threads=1 --format="$format" "$work/small.map")
  printf '%s, 50,000 entries, one thread: %d instructions, %d in %s (%.4f)\n' \
    "$(basename "$format")" "$this" "$before" "$other" \
    "$(awk -v a="$this" -v b="$before" 'BEGIN { print a / b }')"
done
