#!/usr/bin/env bash
# The demo cabinet: installs what is missing, builds everything, packs the
# release (build/release/qova-<version>.zip), lays out a cabinet folder
# (qova, Settings, the stand-in game as brambleton.exe, a bezel and a
# qova.cfg with the editor's defaults) and starts qova.exe there under Wine.
# With DISPLAY set it runs on that display until qova ends (Escape ends it).
# Without DISPLAY it runs on a private virtual screen: it waits until qova
# has taken over the game, leaves a screenshot in build/demo/cabinet.png,
# presses Escape and waits for qova to save the scores and end.
#
# Every wait is bounded. Each step is printed with the time it took; a step
# that fails is named, everything the demo started (qova and its game, the
# Wine server of its prefix, its X server) is ended, and the exit code is 1.
#
# QOVA_DEMO_PREFIX (default build/<preset>/wineprefix) and QOVA_DEMO_DIR
# (default build/demo) put the Wine prefix and the cabinet elsewhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

run=$root/cmake/wine-run.sh
convert=/usr/bin/convert  # ImageMagick's own, not a wrapper earlier on the PATH
child=""
qova_pid=""
x_pid=""
x_display=""
current=""

# Long commands run as background children that are waited for: bash runs
# the traps below only between commands, so a stop is handled at once. Each
# is a process group of its own, so a stop reaches the whole of it (cmake
# --build alone would wait for ninja to finish).
bg() {
  setsid "$@" &
  child=$!
  local rc=0
  wait "$child" || rc=$?
  child=""
  return $rc
}

fail() {
  echo "demo: FAILED: ${current:+$current: }$*" >&2
  current=""
  exit 1
}

cleanup() {
  local rc=$?
  set +e
  # A command that failed on its own (set -e) ends the step without fail().
  [ "$rc" != 0 ] && [ -n "$current" ] && echo "demo: FAILED: $current (exit code $rc)" >&2
  [ -n "$child" ] && { kill -- "-$child" 2>/dev/null || kill "$child" 2>/dev/null; }
  # Stopped, the Wine runner ends qova, the game and its Wine server.
  if [ -n "$qova_pid" ] && kill -0 "$qova_pid" 2>/dev/null; then
    kill "$qova_pid" 2>/dev/null
    for _ in $(seq 600); do kill -0 "$qova_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$qova_pid" 2>/dev/null
  fi
  [ -n "$child" ] && wait "$child" 2>/dev/null
  [ -n "$qova_pid" ] && wait "$qova_pid" 2>/dev/null
  if [ -n "$x_pid" ]; then kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null; fi
  if [ "$rc" != 0 ] && [ -n "$x_display" ]; then
    echo "demo: ended what it started: qova, its game, the Wine server of $prefix, the X server $x_display" >&2
  fi
}
trap cleanup EXIT
trap 'fail "stopped by INT"' INT
trap 'fail "stopped by TERM"' TERM

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
demo_start=$(now)
# step "<what>" command...: prints what it does, runs it, prints how long it took.
step() {
  current=$1; shift
  echo "demo: $current ..."
  local t
  t=$(now)
  "$@"
  echo "demo:   done in $(since "$t") s"
  current=""
}

# Polls "$@" every 0.1 s for up to $1 seconds; fails when it never holds.
wait_for() {
  local seconds=$1; shift
  local end
  end=$(awk -v t="$(now)" -v s="$seconds" 'BEGIN { printf "%.3f", t + s }')
  until "$@"; do
    awk -v t="$(now)" -v e="$end" 'BEGIN { exit !(t >= e) }' && return 1
    sleep 0.1
  done
}

build() { bg cmake --preset "$1" >/dev/null && bg cmake --build --preset "$1"; }

step "checking the packages it needs (scripts/deps.sh)" bg scripts/deps.sh
# Both builds go into the release; Wine here runs the one of its architecture.
step "building the 32-bit programs" build win32
step "building the 64-bit programs" build win64
step "packing the release" bg scripts/release.sh
preset=win32
[ "$(scripts/wine-arch.sh)" = x86_64 ] && preset=win64
bin=$root/build/$preset/bin
out=${QOVA_DEMO_DIR:-$root/build/demo}
prefix=${QOVA_DEMO_PREFIX:-$root/build/$preset/wineprefix}
cab=$out/cabinet
shot=$out/cabinet.png

lay_out() {
  rm -rf "$cab" "$shot" && mkdir -p "$cab"
  cp "$bin/qova.exe" "$bin/Settings.exe" "$cab/"
  cp "$bin/brambleton.exe" "$cab/brambleton.exe"
  cp demo/bezel.jpg demo/qova.cfg demo/HIScore.dat "$cab/"
}
step "laying out the cabinet in $cab (programs from build/$preset)" lay_out

start_x() {
  for n in $(seq 150 200); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    x_pid=$!
    x_display=":$n"
    wait_for 10 test -e "/tmp/.X11-unix/X$n" && kill -0 "$x_pid" 2>/dev/null && break
    kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null || true
    x_pid="" x_display=""
  done
  [ -n "$x_display" ] || fail "no X server could be started on :150 to :200"
  export DISPLAY=$x_display
}

make_prefix() {
  bg timeout 900 "$run" "$prefix" || fail "wine-run.sh could not make the prefix within 900 s"
}
prefix_step() {
  if [ -f "$prefix/.qova-ready" ]; then
    echo "demo: Wine prefix $prefix is in place"
  else
    step "making the Wine prefix $prefix (the first run only: Wine sets up a new Windows, which can take minutes)" make_prefix
  fi
}

if [ -n "${DISPLAY:-}" ]; then
  prefix_step
  echo "demo: starting qova on $DISPLAY; Escape ends it"
  exec "$run" "$prefix" "$cab/qova.exe"
fi

step "starting a private X server" start_x
echo "demo:   X server $DISPLAY"
prefix_step

qova_running() { kill -0 "$qova_pid" 2>/dev/null; }
game_window() { xdotool search --classname '^brambleton' >/dev/null 2>&1; }
start_qova() {
  "$run" "$prefix" "$cab/qova.exe" &
  qova_pid=$!
  # Once the game's window is up, so is the Wine server qova runs under; the
  # helper below joins that server and leaves it to qova's runner.
  wait_for 120 eval 'game_window || ! qova_running' || fail "qova started no game within 120 s"
  qova_running || fail "qova ended before the game started"
}
step "starting qova (it starts the game half a second later)" start_qova

# The configured lives, line 31 of qova.cfg, are the last thing attachment
# writes: cabinet_ready.exe waits for them to reach the game.
lives=$(sed -n 31p "$cab/qova.cfg" | tr -d ' \r')
ready_log=$out/cabinet_ready.log
wait_attached() {
  bg timeout 150 "$run" "$prefix" "$bin/cabinet_ready.exe" 120 "$lives" >"$ready_log" 2>&1 ||
    fail "$(grep -h 'cabinet_ready:\|wine-run:' "$ready_log" | head -3)"
  attached=$(grep '^attached ' "$ready_log") || fail "cabinet_ready.exe said nothing"
}
step "waiting for qova to take over the game" wait_attached
field() { sed -n "s/.* $1=\(-\{0,1\}[0-9]*\).*/\1/p" <<<"$attached"; }
gx=$(field x) gy=$(field y) gw=$(field w) gh=$(field h) xwin=$(field xwindow)
echo "demo:   the game's picture is at $gx,$gy, ${gw}x${gh}"
# The part of it on the 1920x1080 screen.
crop=$(awk -v x="$gx" -v y="$gy" -v w="$gw" -v h="$gh" 'BEGIN {
  l = x < 0 ? 0 : x; t = y < 0 ? 0 : y
  r = x + w > 1920 ? 1920 : x + w; b = y + h > 1080 ? 1080 : y + h
  if (r <= l || b <= t) exit 1
  printf "%dx%d+%d+%d", r - l, b - t, l, t }') || fail "the game is not on the screen"

# The share of the game's area in its background colour: the stand-in paints
# rgb(8,12,40) behind its text, the bezel's opening is black.
game_on_screen() {
  import -display "$DISPLAY" -window root "$shot" 2>/dev/null || return 1
  local share
  share=$("$convert" "$shot" -crop "$crop" +repage -fuzz 4% \
    -fill black +opaque 'rgb(8,12,40)' -fill white -opaque 'rgb(8,12,40)' \
    -colorspace gray -format '%[fx:mean]' info:) || return 1
  awk -v s="$share" 'BEGIN { exit !(s >= 0.5) }'
}
# The bezel is scaled off qova's window thread and may reach the screen after
# the game does: the strips left and right of the game must be lit (the
# bezel, not the black backdrop). The shot game_on_screen took is reused.
bezel_on_screen() {
  local strip lit
  for strip in 500x1080+0+0 500x1080+1420+0; do
    lit=$("$convert" "$shot" -crop "$strip" +repage -colorspace HSV -channel B -separate +channel \
      -threshold 6% -format '%[fx:mean]' info:) || return 1
    awk -v s="$lit" 'BEGIN { exit !(s >= 0.25) }' || return 1
  done
}
screenshot() {
  wait_for 10 eval 'game_on_screen && bezel_on_screen' ||
    fail "the screen did not show the game framed by the bezel within 10 s (see $shot)"
}
step "taking the screenshot" screenshot
echo "demo:   screenshot in $shot"

# X delivers keys to the window that has its keyboard focus; a window Wine
# has just activated may not have it yet, so it is given first, as a window
# manager would.
x_focus() {
  [ "$xwin" != 0 ] || return 0
  wait_for 5 eval '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$xwin" ] || { xdotool windowfocus "$xwin" 2>/dev/null; false; }' || true
}
shutdown_begun() { [ "$cab/HIScore.dat" -nt "$marker" ] || ! qova_running; }
press_escape() {
  marker=$out/escape-pressed
  touch "$marker"
  local press
  for press in 1 2 3; do
    x_focus
    xdotool key Escape
    # The shutdown saves the scores first; a key lost on its way is pressed again.
    wait_for 5 shutdown_begun && break
    [ "$press" = 3 ] && fail "qova did not react to Escape (pressed 3 times)"
  done
  rm -f "$marker"
  wait_for 30 eval '! qova_running' || fail "qova did not end within 30 s of Escape"
  local rc=0
  wait "$qova_pid" || rc=$?
  qova_pid=""
  [ "$rc" = 0 ] || fail "qova ended with code $rc"
}
step "pressing Escape (the exit key) and waiting for qova to end" press_escape
echo "demo:   qova ended; high scores saved:"; sed 's/^/  /' "$cab/HIScore.dat"

stop_x() {
  kill "$x_pid" 2>/dev/null
  wait "$x_pid" 2>/dev/null || true
  x_pid=""
}
step "stopping the X server $DISPLAY" stop_x
echo "demo: finished in $(since "$demo_start") s; screenshot in $shot"
