#!/usr/bin/env bash
# Renders the app icons from icons/icon.svg (run by hand after changing the drawing; the
# rendered files are committed). Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/../icons"
rsvg-convert -w 32 -h 32 icon.svg -o 32x32.png
rsvg-convert -w 128 -h 128 icon.svg -o 128x128.png
rsvg-convert -w 256 -h 256 icon.svg -o 128x128@2x.png
for s in 16 48 64; do rsvg-convert -w $s -h $s icon.svg -o /tmp/quillet-icon-$s.png; done
convert /tmp/quillet-icon-16.png 32x32.png /tmp/quillet-icon-48.png /tmp/quillet-icon-64.png 128x128.png 128x128@2x.png icon.ico
rm -f /tmp/quillet-icon-*.png
