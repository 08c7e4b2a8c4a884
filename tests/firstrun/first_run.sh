#!/usr/bin/env bash
# first_run.sh SOURCE_DIR: the demo as on a new machine. Runs
# scripts/demo.sh without DISPLAY against a Wine prefix that does not exist
# yet, then checks what a newcomer gets: the demo ends by itself with code 0,
# its screenshot shows the bezel and the game, and nothing it started is
# still running. Every failure is listed before the exit.
set -u
src=$1
convert=/usr/bin/convert
tmp=$(mktemp -d /tmp/qova-firstrun.XXXXXX)
# Every process the demo starts inherits this variable, Wine's included.
tag=qova-firstrun-$$-$RANDOM
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tagged() { grep -lsF -- "QOVA_FIRSTRUN_TAG=$tag" /proc/[0-9]*/environ | cut -d/ -f3; }
cleanup() {
  # A failed run still leaves nothing behind on the machine.
  local pids
  pids=$(tagged)
  if [ -n "$pids" ]; then
    kill $pids 2>/dev/null; sleep 2
    pids=$(tagged); [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "first run: scripts/demo.sh, Wine prefix $tmp/wineprefix (not there yet)"
env -u DISPLAY QOVA_FIRSTRUN_TAG="$tag" QOVA_DEMO_PREFIX="$tmp/wineprefix" QOVA_DEMO_DIR="$tmp/demo" \
  timeout 1200 "$src/scripts/demo.sh"
rc=$?
[ "$rc" = 0 ] || fail "the demo ended with code $rc$([ "$rc" = 124 ] && echo ' (stopped after 1200 s)')"

# Wine reports a process's end before the last of its threads are gone.
for _ in $(seq 50); do [ -z "$(tagged)" ] && break; sleep 0.1; done
left=$(tagged)
[ -z "$left" ] || fail "still running after the demo: $(ps -o pid=,args= -p "$(echo $left | tr ' ' ,)" | tr '\n' ';')"

shot=$tmp/demo/cabinet.png
if [ ! -f "$shot" ]; then
  fail "no screenshot at $shot"
else
  size=$("$convert" "$shot" -format '%wx%h' info:)
  [ "$size" = 1920x1080 ] || fail "the screenshot is $size, not the 1920x1080 screen"

  # Share of the pixels brighter than about 6 % (HSV value: the brightest channel).
  bright=$("$convert" "$shot" -colorspace HSV -channel B -separate +channel -threshold 6% -format '%[fx:mean]' info:)
  awk -v s="$bright" 'BEGIN { exit !(s >= 0.5) }' || fail "the screenshot is mostly black ($bright of it is lit)"

  # demo/bezel.jpg (1280x720, see scripts/make-demo-bezel.sh) fills the
  # 1920x1080 screen at 1.5 times its size: its frame spans x 517 to 1403.
  # Outside that, the screen must be the bezel itself.
  "$convert" "$src/demo/bezel.jpg" -resize 1920x1080! "$tmp/bezel.png"
  for strip in 500x1080+0+0 500x1080+1420+0; do
    diff=$("$convert" \( "$shot" -crop "$strip" +repage \) \( "$tmp/bezel.png" -crop "$strip" +repage \) \
      -compose difference -composite -colorspace gray -format '%[fx:mean]' info:)
    awk -v d="$diff" 'BEGIN { exit !(d <= 0.03) }' ||
      fail "the screenshot differs from the bezel picture at $strip by $diff (mean difference)"
  done
  # Between the frames the game shows: the stand-in's background,
  # rgb(8,12,40), where the bezel's opening is black.
  game=$("$convert" "$shot" -crop 700x1000+610+40 +repage -fuzz 4% \
    -fill black +opaque 'rgb(8,12,40)' -fill white -opaque 'rgb(8,12,40)' -colorspace gray -format '%[fx:mean]' info:)
  awk -v s="$game" 'BEGIN { exit !(s >= 0.5) }' || fail "the game is not in the bezel's opening ($game of it is the game's background)"
fi

[ "$failures" = 0 ] || { echo "first run: $failures failure(s)"; exit 1; }
echo "first run: the demo ended with 0, showed the bezel and the game, and left nothing running"
