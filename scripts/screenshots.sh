#!/usr/bin/env bash
# Pictures of the settings editor, its input test and its audits, made under
# Wine from the built programs so that the README shows them as they are:
# at 100 % scaling, docs/editor.png (the first page) and docs/editor-<page>.png
# for the editor's other pages (player2, options, service, audits),
# docs/input-test.png and docs/audits.png; at 200 %, docs/editor-200.png
# (the first page). Every picture at 100 %, 150 % and 200 % goes to
# build/screenshots/<dpi>/, to look at the layout at each scaling.
#
# The cabinet it lays out is set up for a cocktail table, with two
# controllers of the DirectInput test double of the same make ("Arcade
# Stick"; player 1's with its stick pushed right and button 0 held) and a
# qova.log with one run; the digit 1 is held while the input test is
# pictured.
#
# Then the service menu from a real run of the demo's cabinet (the stand-in
# game, the bezel) with F9 as its key: docs/service-menu.png, the whole
# screen with the page list over the game, and docs/service-<page>.png,
# each page's panel (pages, dips, audits, input-test with Right held,
# system, system-confirm with its question), at 100 %.
#
#   scripts/screenshots.sh            after cmake --build --preset win64 (or win32)
#   QOVA_SHOTS_DPIS="96" ...          only some scalings (96 = 100 %)
#
# It uses a Wine prefix of its own (build/<preset>/shots-prefix, made once):
# the scaling it sets there must not reach the tests' prefix. Every wait is
# bounded; what it started (its X server, Wine) is ended on the way out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

arch=$(scripts/wine-arch.sh)
preset=win32
[ "$arch" = x86_64 ] && preset=win64
bin=$root/build/$preset/bin
doubles=$root/build/$preset/test-doubles
prefix=${QOVA_SHOTS_PREFIX:-$root/build/$preset/shots-prefix}
work=$root/build/screenshots
cab=$work/cabinet
dpis=${QOVA_SHOTS_DPIS:-96 144 192}
run=$root/cmake/wine-run.sh
if [ "$arch" = i686 ]; then loader=/usr/lib/wine/wine; else loader=/usr/lib/wine/wine64; fi

for f in "$bin/qova.exe" "$doubles/dinput8.dll"; do
  [ -f "$f" ] || { echo "screenshots: $f is missing: build the $preset preset first" >&2; exit 1; }
done

x_pid=""
qova_pid=""
cleanup() {
  set +e
  [ -n "$qova_pid" ] && kill "$qova_pid" 2>/dev/null
  if [ -n "${WINEPREFIX:-}" ]; then
    timeout 20 /usr/lib/wine/wineserver -k >/dev/null 2>&1
    timeout 20 /usr/lib/wine/wineserver -w >/dev/null 2>&1
  fi
  if [ -n "$x_pid" ]; then kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null; fi
}
trap cleanup EXIT
fail() { echo "screenshots: FAILED: $*" >&2; exit 1; }

# Polls "$@" every 0.1 s for up to $1 seconds.
wait_for() {
  local tries=$(($1 * 10)); shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

echo "screenshots: the Wine prefix $prefix (made once; the first time takes a while)"
QOVA_WINE_ARCH=$arch timeout 900 "$run" "$prefix" || fail "could not make the Wine prefix"

for n in $(seq 201 250); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  x_pid=$!
  if wait_for 10 test -e "/tmp/.X11-unix/X$n" && kill -0 "$x_pid" 2>/dev/null; then
    export DISPLAY=":$n"
    break
  fi
  kill "$x_pid" 2>/dev/null || true
  x_pid=""
done
[ -n "$x_pid" ] || fail "no X server could be started"

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine() { timeout 60 "$loader" "$@" >/dev/null 2>&1; }

# The cabinet: qova, a game file (the editor only checks that it is there),
# the demo's settings set up for a cocktail table (controller 1 for player
# 1; Cocktail Mode on, controller 2 and the keys W, S, A, D, G and H for
# player 2; qova.prom for windows_exporter's textfile collector), two
# controllers of the same make and a log.
rm -rf "$cab" && mkdir -p "$cab"
cp "$bin/qova.exe" "$doubles/dinput8.dll" "$cab/"
head -c 90000 /dev/zero >"$cab/brambleton.exe"
{
  sed -e '23s/.*/ 1 \r/' -e '32s/.*/True\r/' demo/qova.cfg
  printf '%s\r\n' 0 False "" 2 87 83 65 68 71 72 "" "" 'C:\Program Files\windows_exporter\textfile_inputs'
  # No service key, button or PIN; Lockdown on, as the editor's defaults.
  printf '%s\r\n' 0 "-1 " "" True
} >"$cab/qova.cfg"
printf '%s\r\n' \
  'pad axes=XY x=9000 y=5000 hat=4294967295 buttons=1 lose=0 plugged=1 path=\\?\hid#vid_d209&pid_0301#7&2f1c0a3&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030} name=Arcade Stick' \
  'pad axes=XY x=5000 y=5000 hat=4294967295 buttons=0 lose=0 plugged=1 path=\\?\hid#vid_d209&pid_0301#7&9b40e11&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030} name=Arcade Stick' \
  >"$cab/dinput8_double.script"
printf '%s\r\n' \
  "2026-12-17 12:03:04.123 qova[40] start: game mode, qova 1.1.0, in C:\\cabinet" \
  "2026-12-17 12:41:00.000 qova[40] saved C:\\cabinet\\HIScore.dat (top score 41200)" \
  "2026-12-17 12:41:00.100 qova[40] end: the exit control" \
  "2026-12-17 12:41:00.200 qova[40] exit code 0" >"$cab/qova.log"
# A month of a cabinet's audits, up to today, cleared 6 days ago (the since
# row holds the days from then on).
{
  printf '%s\r\n' "period,coin1,coin2,credits_used,start1,start2,seconds_on,seconds_active,new_top_scores,game_crashes,game_restarts"
  since=(0 0 0 0 0 0 0 0 0 0)
  for back in 30 21 12 6 5 3 1 0; do
    row=($((40 + back)) $((back % 4)) $((38 + back)) $((30 + back)) $((back % 7)) $((36000 + back * 97))
         $((14000 + back * 61)) $((back % 3)) $((back == 5 ? 1 : 0)) $((back == 5 ? 1 : 0)))
    (IFS=,; printf '%s,%s\r\n' "$(date -d "-$back days" +%F)" "${row[*]}")
    if [ "$back" -le 6 ]; then for i in "${!row[@]}"; do since[i]=$((since[i] + row[i])); done; fi
  done
  (IFS=,; printf '%s,%s\r\n' "since $(date -d '-6 days' +%F) 09:30:00" "${since[*]}")
} >"$cab/Audits.csv"
wine reg add 'HKCU\Software\Wine\AppDefaults\qova.exe\DllOverrides' /v dinput8 /d native,builtin /f

window_of() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
# A picture of one window, once it is on the screen and painted.
picture() {
  local id=$1 file=$2
  sleep 0.5
  import -display "$DISPLAY" -window "$id" "$file" 2>/dev/null || fail "could not picture window $id"
  /usr/bin/convert "$file" -strip "$file"
}

# Real keys for a window once X gives it the keyboard.
keys_to() {
  local id=$1; shift
  wait_for 5 eval 'xdotool windowfocus "$id" 2>/dev/null; [ "$(xdotool getwindowfocus)" = "$id" ]' || true
  xdotool key "$@"
}
# The editor's pages in the order of its tabs, each pictured as
# editor-<page>.png.
pages="main player2 options service audits"

for dpi in $dpis; do
  out=$work/$dpi
  mkdir -p "$out"
  echo "screenshots: $((dpi * 100 / 96)) % ($dpi dots per inch)"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
  (cd "$cab" && exec timeout 120 "$loader" "$cab/qova.exe" -settings >/dev/null 2>&1) &
  qova_pid=$!
  wait_for 60 eval '[ -n "$(window_of "Brambleton Settings")" ]' || fail "the editor did not open within 60 s"
  editor=$(window_of "Brambleton Settings")
  # The controller list names the controller once it has been listed.
  sleep 1
  first=1
  for page in $pages; do
    # Ctrl+Tab: the next page.
    [ -n "$first" ] || keys_to "$editor" ctrl+Tab
    first=""
    picture "$editor" "$out/editor-$page.png"
  done

  # On the Audits page, Alt+A: "Audits...", then Alt+F4 closes it again.
  keys_to "$editor" alt+a
  wait_for 20 eval '[ -n "$(window_of "Audits")" ]' || fail "the audits did not open"
  audits=$(window_of "Audits")
  picture "$audits" "$out/audits.png"
  keys_to "$audits" alt+F4
  wait_for 10 eval '[ -z "$(window_of "Audits")" ]' || fail "the audits did not close"

  # Two pages back, on Options and screen, Alt+T: "Test the Controls...".
  keys_to "$editor" ctrl+shift+Tab ctrl+shift+Tab
  keys_to "$editor" alt+t
  wait_for 20 eval '[ -n "$(window_of "Input Test")" ]' || fail "the input test did not open"
  view=$(window_of "Input Test")
  wait_for 5 eval 'xdotool windowfocus "$view" 2>/dev/null; [ "$(xdotool getwindowfocus)" = "$view" ]' || true
  xdotool keydown 1
  picture "$view" "$out/input-test.png"
  xdotool keyup 1

  kill "$qova_pid" 2>/dev/null || true
  timeout 20 /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  timeout 20 /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  wait "$qova_pid" 2>/dev/null || true
  qova_pid=""
  echo "screenshots:   $out: editor-*.png, input-test.png, audits.png"
done

# The service menu over the game, from a real run at 100 %: the demo's
# cabinet (the stand-in game as brambleton.exe, the bezel, the scores) with
# F9 as the service key and player 1's keys as in the demo (the arrows,
# Space for Jump, X for Fix It). The page list over the whole screen, then
# each page's panel as the keys reach it.
svc=$work/service
rm -rf "$svc" && mkdir -p "$svc/cabinet"
cp "$bin/qova.exe" "$bin/brambleton.exe" demo/bezel.jpg demo/HIScore.dat "$svc/cabinet/"
{
  cat demo/qova.cfg
  printf '%s\r\n' 0 False "" 0 0 0 0 0 0 0 "" "" ""
  # The service key F9, no button or PIN, Lockdown off.
  printf '%s\r\n' 120 "-1 " "" False
} >"$svc/cabinet/qova.cfg"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f
(cd "$svc/cabinet" && exec timeout 300 "$loader" "$svc/cabinet/qova.exe" >/dev/null 2>&1) &
qova_pid=$!
(cd "$svc" && timeout 150 "$loader" "$bin/cabinet_ready.exe" 120 3 >"$svc/ready.log" 2>&1) ||
  fail "qova did not take over the game: $(head -3 "$svc/ready.log")"
xwin=$(sed -n 's/.* xwindow=\([0-9]*\).*/\1/p' "$svc/ready.log")
[ -n "$xwin" ] || fail "cabinet_ready.exe named no window"
panel() { xdotool search --onlyvisible --name '^Service$' 2>/dev/null | head -1; }
# The panel's pixels now; empty while it is not shown.
panel_sum() { local id; id=$(panel); [ -n "$id" ] && import -display "$DISPLAY" -window "$id" rgb:- 2>/dev/null | md5sum; }
# Player 1's key at the game, then the panel once it has changed.
press() {
  local before
  before=$(panel_sum || true)
  xdotool windowfocus "$xwin" 2>/dev/null || true
  # Held for a while, as a hand presses it: the tick reads the keys' state.
  xdotool keydown "$1" sleep 0.1 keyup "$1"
  wait_for 10 eval '[ "$(panel_sum || true)" != "$before" ]' || fail "the menu did not change at $1"
}
page() {
  sleep 0.2
  import -display "$DISPLAY" -window "$(panel)" "$svc/$1.png" 2>/dev/null || fail "could not picture the $1 page"
  /usr/bin/convert "$svc/$1.png" -strip "$svc/$1.png"
}
press F9
wait_for 10 eval '[ -n "$(panel)" ]' || fail "the service key opened no menu"
sleep 0.2
import -display "$DISPLAY" -window root "$svc/service-menu.png" 2>/dev/null || fail "could not picture the screen"
/usr/bin/convert "$svc/service-menu.png" -strip "$svc/service-menu.png"
page service-pages
press space; page service-dips; press x
press Down; press space; page service-audits; press x
# Right held on the input test, as a player pushes the stick.
press Down; press space
before=$(panel_sum)
xdotool windowfocus "$xwin" 2>/dev/null || true
xdotool keydown Right
wait_for 10 eval '[ "$(panel_sum || true)" != "$before" ]' || fail "the input test did not show Right held"
page service-input-test
xdotool keyup Right
press x
# The System page, and its question asked of the first item; Fix It
# answers no.
press Down; press space; page service-system
press space; page service-system-confirm; press x
kill "$qova_pid" 2>/dev/null || true
timeout 20 /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
timeout 20 /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
wait "$qova_pid" 2>/dev/null || true
qova_pid=""
for f in service-menu service-pages service-dips service-audits service-input-test service-system service-system-confirm; do
  cp "$svc/$f.png" "docs/$f.png"
done
echo "screenshots: docs/service-*.png, the service menu's pages"

if [ -f "$work/96/editor-main.png" ]; then
  cp "$work/96/editor-main.png" docs/editor.png
  for page in $pages; do
    [ "$page" = main ] || cp "$work/96/editor-$page.png" "docs/editor-$page.png"
  done
  cp "$work/96/input-test.png" docs/input-test.png
  cp "$work/96/audits.png" docs/audits.png
  echo "screenshots: docs/editor.png, docs/editor-*.png, docs/input-test.png, docs/audits.png"
fi
if [ -f "$work/192/editor-main.png" ]; then
  cp "$work/192/editor-main.png" docs/editor-200.png
  echo "screenshots: docs/editor-200.png"
fi
