#!/usr/bin/env bash
# CMake's cross-compiling emulator: runs one Windows program under Wine.
#   wine-run.sh <prefix-dir> <program.exe> [args...]
# Each build keeps a private Wine prefix (made once, then reused) whose
# virtual desktop "shell" has a real taskbar. Without DISPLAY a private Xvfb
# screen of 1920x1080x24 is started. Whatever this script started (the X
# server, the Wine server and every Wine process under it) is ended on exit.
set -u
prefix=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
arch=$("$here/../scripts/wine-arch.sh")
if [ "$arch" = i686 ]; then loader=/usr/lib/wine/wine; winearch=win32
else loader=/usr/lib/wine/wine64; winearch=win64; fi
export WINEPREFIX=$prefix WINEARCH=$winearch WINEDEBUG=${QOVA_WINEDEBUG:--all}
# No Mono or Gecko installers: they are not needed and cannot be fetched.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

x_pid=""
cleanup() {
  if [ -n "${own_server:-}" ]; then
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -k >/dev/null 2>&1
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -w >/dev/null 2>&1
  fi
  if [ -n "$x_pid" ]; then kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    x_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    if kill -0 "$x_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
    x_pid=""
  done
  [ -n "${DISPLAY:-}" ] || { echo "wine-run: could not start Xvfb" >&2; exit 1; }
fi

server_socket() {
  [ -d "$prefix" ] || return 1
  printf '/tmp/.wine-%d/server-%x-%x/socket' "$(id -u)" "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")"
}
s=$(server_socket) && [ -S "$s" ] && pgrep -x wineserver >/dev/null || own_server=1

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.qova-ready" ]; then
    "$loader" wineboot -i >/dev/null 2>&1
    "$loader" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
    "$loader" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1920x1080 /f >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
    touch "$prefix/.qova-ready"
  fi
) 9>"$prefix.lock"

"$loader" "$@"
rc=$?
[ "$rc" = 0 ] || echo "wine-run: $(basename "$1") ended with code $rc (DISPLAY=$DISPLAY)" >&2
exit $rc
