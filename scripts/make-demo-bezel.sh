#!/usr/bin/env bash
# Draws the demo cabinet's bezel picture, demo/bezel.jpg: an arcade frame
# around an opening for the game. On a 1080-line screen this 1280 x 720
# picture is shown 1.5 times as large, and the game at BezelZoom 1 (the
# editor's default) is 1080 / 648 times its 488 x 648 picture: 813 x 1080,
# which is the opening's 542 x 720 at that size.
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")/.." && pwd)/demo/bezel.jpg}
font=DejaVu-Sans-Bold
convert -size 1280x720 gradient:'#1a0f3c'-'#05020f' \
  \( -size 1280x720 radial-gradient:'#6a2c9a'-none \) -compose screen -composite \
  -fill none -stroke '#2a1e5a' -strokewidth 2 \
  -draw "line 0,120 353,300" -draw "line 0,600 353,420" \
  -draw "line 1280,120 927,300" -draw "line 1280,600 927,420" \
  -stroke none -fill '#ffd34a' \
  -draw "circle 110,90 113,90" -draw "circle 290,640 292,640" -draw "circle 60,380 62,380" \
  -draw "circle 1170,110 1173,110" -draw "circle 990,660 992,660" -draw "circle 1225,420 1228,420" \
  -fill '#ff4fa3' -stroke '#ffd0ea' -strokewidth 6 \
  -draw "roundrectangle 345,-40 935,760 22,22" \
  -fill black -stroke '#3ee0ff' -strokewidth 4 \
  -draw "rectangle 365,-10 915,730" \
  -stroke none -font "$font" -fill '#ffd34a' -pointsize 64 \
  -draw "translate 200,360 rotate -90 text -215,0 'BRAMBLETON'" \
  -fill '#3ee0ff' -pointsize 30 \
  -draw "text 985,250 'INSERT COIN'" \
  -fill '#ffffff' -pointsize 22 \
  -draw "text 995,330 '1 OR 2 PLAYERS'" \
  -draw "text 995,370 'PRESS START'" \
  -fill '#ff4fa3' -pointsize 20 \
  -draw "text 995,470 'ONE COIN'" \
  -draw "text 995,500 'ONE GAME'" \
  -strip -quality 80 -sampling-factor 2x2 -interlace none "$out"
