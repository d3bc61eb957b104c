#!/usr/bin/env bash
# Makes the README's picture of the real window: the program on a virtual X
# display under openbox, in a folder of forged photos, after a sort run over the
# photos of 2009 chosen by keyboard alone. Writes a small PNG of the window.
#
# Usage: tools/screenshot.sh [OUTPUT.png] [DISPLAY_NUMBER] [PROGRAM]
#   defaults: docs/ordalis-window.png, 96, build/src/ui/ordalis
# Needs: Xvfb, openbox, xdotool, x11-utils, imagemagick, python3.
set -uo pipefail

output=${1:-docs/ordalis-window.png}
display=:${2:-96}
program=$(realpath "${3:-build/src/ui/ordalis}")

for tool in Xvfb openbox xdotool xprop import convert python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program (build first)"; exit 1; }

. "$(dirname "$0")/virtual_desktop.sh"

# Four photos whose Exif block holds only the date taken, three of them of 2009.
mkdir "$work/Photos"
python3 - "$work/Photos" <<'PY'
import struct, sys
def photo(date):
    value = date.encode() + b"\0"
    # Intel order: IFD0 points to the Exif IFD, which holds the date taken (9003).
    exif_ifd = 8 + 2 + 12 + 4
    data = exif_ifd + 2 + 12 + 4
    tiff = b"II*\0" + struct.pack("<I", 8)
    tiff += struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, exif_ifd) + struct.pack("<I", 0)
    tiff += struct.pack("<H", 1) + struct.pack("<HHII", 0x9003, 2, len(value), data) + struct.pack("<I", 0)
    tiff += value
    app1 = b"Exif\0\0" + tiff
    return b"\xff\xd8\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + b"\xff\xd9"
for name, date in [("IMG_0101.jpg", "2009:09:05 10:12:00"), ("IMG_0102.jpg", "2009:09:05 10:15:31"),
                   ("IMG_0140.jpg", "2009:12:24 19:02:11"), ("IMG_0207.jpg", "2010:07:14 22:45:09")]:
    with open(f"{sys.argv[1]}/{name}", "wb") as f:
        f.write(photo(date))
PY

start_desktop "$display" openbox 1024x768
start_ordalis "$program" "$work/Photos" "$work/ordalis.log"

# From the folder list: the day's criterion off, the year's arrows up to 2009,
# the month's criterion off, then Trier.
years_back=$(( $(date +%Y) - 2009 ))
ups=()
for _ in $(seq "$years_back"); do ups+=(Up); done
xdotool key Tab Tab Tab Tab Tab space Tab Tab Tab Tab "${ups[@]}" Tab space Tab Tab Return
sleep 2
mkdir -p "$(dirname "$output")"
import -window "$window" "$work/window.png" &&
  convert "$work/window.png" -strip -colors 64 "PNG8:$output" &&
  echo "picture: $output ($(stat -c %s "$output") bytes)"
