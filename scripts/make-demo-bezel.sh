#!/usr/bin/env bash
# Draws the demo cabinet's bezel picture, demo/bezel.jpg: an arcade frame
# around a 488 x 648 opening (the game at BezelZoom 0.9 on a 1080-line screen,
# where this 1280 x 720 picture is shown at 1.5 times its size).
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")/.." && pwd)/demo/bezel.jpg}
font=DejaVu-Sans-Bold
convert -size 1280x720 gradient:'#1a0f3c'-'#05020f' \
  \( -size 1280x720 radial-gradient:'#6a2c9a'-none \) -compose screen -composite \
  -fill none -stroke '#2a1e5a' -strokewidth 2 \
  -draw "line 0,120 396,300" -draw "line 0,600 396,420" \
  -draw "line 1280,120 884,300" -draw "line 1280,600 884,420" \
  -stroke none -fill '#ffd34a' \
  -draw "circle 120,90 123,90" -draw "circle 300,640 302,640" -draw "circle 210,380 212,380" \
  -draw "circle 1160,110 1163,110" -draw "circle 980,660 982,660" -draw "circle 1215,420 1218,420" \
  -fill '#ff4fa3' -stroke '#ffd0ea' -strokewidth 6 \
  -draw "roundrectangle 380,20 900,700 22,22" \
  -fill black -stroke '#3ee0ff' -strokewidth 4 \
  -draw "rectangle 396,36 884,684" \
  -stroke none -font "$font" -fill '#ffd34a' -pointsize 64 \
  -draw "translate 215,360 rotate -90 text -215,0 'BRAMBLETON'" \
  -fill '#3ee0ff' -pointsize 30 \
  -draw "text 960,250 'INSERT COIN'" \
  -fill '#ffffff' -pointsize 22 \
  -draw "text 975,330 '1 OR 2 PLAYERS'" \
  -draw "text 975,370 'PRESS START'" \
  -fill '#ff4fa3' -pointsize 20 \
  -draw "text 975,470 'ONE COIN'" \
  -draw "text 975,500 'ONE GAME'" \
  -strip -quality 80 -sampling-factor 2x2 -interlace none "$out"
