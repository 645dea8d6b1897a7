#!/usr/bin/env bash
# Draws the main window's built-in pictures: the 649 x 57 banner, the 1024 x 768 start picture
# shown in both previews (both JPEG) and the application icon. The outputs are committed; run
# this again only to change them. Needs ImageMagick and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")/../ui/resources"
convert=/usr/bin/convert
font=DejaVu-Sans-Bold

"$convert" -size 649x57 gradient:'#0b2a4a'-'#2f7fb8' -rotate 0 \
    -fill '#ffffff' -font "$font" -pointsize 30 -gravity west -annotate +64+0 'Mirovant' \
    -fill '#cfe6f7' -font DejaVu-Sans -pointsize 13 -gravity east \
    -annotate +16+0 'tekst ukryty w bitmapie 24-bit' \
    -fill none -stroke '#ffffff' -strokewidth 2 -draw 'rectangle 14,12 46,44' \
    -fill '#ffd34d' -stroke none -draw 'rectangle 22,20 29,27 rectangle 33,29 40,36' \
    -quality 90 banner.jpg

"$convert" -size 1024x768 gradient:'#f3e3b5'-'#2f7fb8' \
    -fill '#ffffff80' -draw 'circle 760,220 760,120' \
    -fill '#0b2a4a' -draw 'polygon 0,768 0,520 220,380 430,560 640,430 1024,640 1024,768' \
    -fill '#ffffff' -font "$font" -pointsize 96 -gravity center -annotate +0-60 'Mirovant' \
    -fill '#0b2a4a' -font DejaVu-Sans -pointsize 34 -annotate +0+40 'Otwórz bitmapę 24-bit' \
    -quality 88 start.jpg

"$convert" -size 64x64 xc:'#0b2a4a' \
    -fill none -stroke '#ffffff' -strokewidth 4 -draw 'rectangle 8,8 55,55' \
    -fill '#ffd34d' -stroke none -draw 'rectangle 18,18 30,30 rectangle 34,34 46,46' \
    icon.png
