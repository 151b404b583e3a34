#!/usr/bin/env bash
# Renders res/icons/sodrel.svg into the PNG sizes of the hicolor theme. The
# PNGs are committed, so building needs no drawing tool; run this after
# changing the SVG (needs rsvg-convert, Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" sodrel.svg -o "hicolor/${size}x${size}/apps/sodrel.png"
done
# The Windows program's icon, from the same pictures (needs ImageMagick).
convert hicolor/16x16/apps/sodrel.png hicolor/32x32/apps/sodrel.png hicolor/48x48/apps/sodrel.png \
    hicolor/256x256/apps/sodrel.png sodrel.ico
