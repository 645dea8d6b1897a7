#!/usr/bin/env bash
# Renders the scalable icon into the PNG sizes of the hicolor theme (data/icons/SIZE.png).
# Run it after changing data/icons/org.example.Mirovant.svg and commit the results.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing (package librsvg2-bin)" >&2; exit 1; }
for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" org.example.Mirovant.svg -o "$size.png.tmp"
    # Strip the time stamp and other text chunks so the files stay the same from run to run.
    convert "$size.png.tmp" -strip "PNG32:$size.png"
    rm -f "$size.png.tmp"
done
