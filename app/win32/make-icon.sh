#!/bin/bash
# Draws the window's icon, the shapes of org.vornic_telmar.converter.svg, at each size Windows
# asks for, and writes vornic-telmar-converter.ico beside this script. Each size is drawn on its
# own grid rather than shrunk from a large one, so the small ones stay sharp. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

# On a 64 x 64 grid, as in the SVG.
shapes='
stroke-linecap butt
fill #d8d4cc stroke #5a564e stroke-width 2
roundrectangle 4,6 60,58 5,5
fill #ffffff stroke #8a867e stroke-width 1
roundrectangle 10,12 54,28 2,2
roundrectangle 10,38 54,52 2,2
fill none stroke #3a6ea5 stroke-width 2
line 15,17 33,17
line 15,22 41,22
stroke #2e7d32
line 15,43 45,43
line 15,48 37,48
stroke #5a564e
line 32,30 32,36
polyline 28,32 32,36 36,32
'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images=()
for size in 16 20 24 32 40 48 64 256; do
  scale=$(awk "BEGIN { print $size / 64 }")
  convert -size "${size}x${size}" xc:none -draw "scale $scale,$scale $shapes" "$work/$size.png"
  images+=("$work/$size.png")
done
convert "${images[@]}" vornic-telmar-converter.ico
