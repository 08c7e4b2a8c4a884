#!/usr/bin/env bash
# The demo cabinet: installs what is missing, builds everything, lays out a
# cabinet folder (qova, Settings, the stand-in game as brambleton.exe, a
# bezel and a qova.cfg with the editor's defaults) and starts qova.exe there
# under Wine. With DISPLAY set it runs on that display until qova ends
# (Escape ends it). Without DISPLAY it runs on a private virtual screen,
# leaves a screenshot in build/demo/cabinet.png and ends the run cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1"; }
build win32
preset=win32
if [ "$(scripts/wine-arch.sh)" = x86_64 ]; then preset=win64; build win64; fi
bin=build/$preset/bin

cab=build/demo/cabinet
rm -rf "$cab" && mkdir -p "$cab"
cp "$bin/qova.exe" "$bin/Settings.exe" "$cab/"
cp "$bin/brambleton.exe" "$cab/brambleton.exe"
cp demo/bezel.jpg "$cab/bezel.jpg"
cp demo/qova.cfg "$cab/qova.cfg"
cp demo/HIScore.dat "$cab/HIScore.dat"
echo "demo: cabinet laid out in $cab (programs from $bin)"

run=cmake/wine-run.sh
prefix=$root/build/$preset/wineprefix
if [ -n "${DISPLAY:-}" ]; then
  echo "demo: starting qova on $DISPLAY; Escape ends it"
  exec "$run" "$prefix" "$cab/qova.exe"
fi

x_pid=""
qova_pid=""
cleanup() {
  [ -n "$qova_pid" ] && kill "$qova_pid" 2>/dev/null && wait "$qova_pid" 2>/dev/null
  [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null && wait "$x_pid" 2>/dev/null
  true
}
trap cleanup EXIT
for n in $(seq 150 200); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  x_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  export DISPLAY=":$n"
  break
done

"$run" "$prefix" "$cab/qova.exe" &
qova_pid=$!
# The game starts half a second after qova and is attached right after.
sleep 8
import -display "$DISPLAY" -window root build/demo/cabinet.png
echo "demo: screenshot in build/demo/cabinet.png"
# The configured exit key (Escape) ends the run: scores saved, game closed.
xdotool key Escape
for _ in $(seq 100); do kill -0 "$qova_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$qova_pid" 2>/dev/null; then
  echo "demo: qova did not end on Escape; stopping it" >&2
else
  wait "$qova_pid" || true
  qova_pid=""
  echo "demo: qova ended; high scores saved:"; sed 's/^/  /' "$cab/HIScore.dat"
fi
