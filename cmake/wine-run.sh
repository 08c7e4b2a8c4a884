#!/usr/bin/env bash
# CMake's cross-compiling emulator: runs one Windows program under Wine.
#   wine-run.sh <prefix-dir> <program.exe> [args...]
#   wine-run.sh <prefix-dir>          only makes the prefix, if it is not there
# Each build keeps a private Wine prefix (made once, then reused) whose
# virtual desktop "shell" has a real taskbar. Without DISPLAY a private Xvfb
# screen of 1920x1080x24 is started. With QOVA_WINE_SCREENS ("1920x1080
# 1280x1024") a private Xvfb always starts, with one screen of each size side
# by side as Xinerama joins them (RandR off, so Wine sees each as a monitor),
# and the prefix has no virtual desktop: each is a monitor of its own. Whatever this script started (the X
# server, the Wine server and every Wine process under it) is ended on exit,
# also when the script is stopped by TERM or INT: the program then ends too.
# A run that joins a Wine server already running for the prefix ends only
# its own program and leaves that server to whoever started it.
set -u
prefix=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
arch=$("$here/../scripts/wine-arch.sh")
if [ "$arch" = i686 ]; then loader=/usr/lib/wine/wine; winearch=win32
else loader=/usr/lib/wine/wine64; winearch=win64; fi
export WINEPREFIX=$prefix WINEARCH=$winearch WINEDEBUG=${QOVA_WINEDEBUG:--all}
# No Mono or Gecko installers: they are not needed and cannot be fetched.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
program=${1:-}

x_pid=""
child=""
own_server=""
cleanup() {
  # Bash runs a trap only between commands, so everything long runs as a
  # background child that is waited for; a stop ends that child here.
  if [ -n "$own_server" ]; then
    # Ends every process of this prefix, the program's own children too.
    timeout 20 /usr/lib/wine/wineserver -k >/dev/null 2>&1
    timeout 20 /usr/lib/wine/wineserver -w >/dev/null 2>&1
  fi
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$child" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$child" 2>/dev/null
    wait "$child" 2>/dev/null
  fi
  if [ -n "$x_pid" ]; then kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null; fi
}
trap cleanup EXIT
stop() {
  echo "wine-run: stopped by $1; ending ${program:+$(basename "$program") and }what it started" >&2
  exit "$2"
}
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM

# Runs "$@" as the background child and waits for it; returns its code.
run_child() {
  "$@" &
  child=$!
  wait "$child"
  local rc=$?
  # A trapped signal also ends the wait; the trap has exited by then.
  child=""
  return $rc
}

screens=${QOVA_WINE_SCREENS:-}
x_args=(-screen 0 1920x1080x24)
if [ -n "$screens" ]; then
  unset DISPLAY
  x_args=(+xinerama -extension RANDR)
  i=0
  for s in $screens; do x_args+=(-screen "$i" "${s}x24"); i=$((i + 1)); done
fi
if [ -z "${DISPLAY:-}" ]; then
  # The server picks a free display itself and tells which (-displayfd): a
  # look for a free one here would race with runs started at the same time.
  fdfile=$(mktemp)
  Xvfb -displayfd 3 "${x_args[@]}" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  x_pid=$!
  for _ in $(seq 200); do [ -s "$fdfile" ] && break; kill -0 "$x_pid" 2>/dev/null || break; sleep 0.05; done
  n=$(tr -dc 0-9 <"$fdfile")
  rm -f "$fdfile"
  if [ -n "$n" ] && kill -0 "$x_pid" 2>/dev/null; then export DISPLAY=":$n"; else x_pid=""; fi
  [ -n "${DISPLAY:-}" ] || { echo "wine-run: could not start Xvfb" >&2; exit 1; }
fi

# A Wine server already running for this prefix: Wine names the server's
# directory after the prefix's device and inode, and the server runs in it
# (the process is wineserver32 or wineserver64, the directory's parent
# depends on the Wine build).
server_running() {
  [ -d "$prefix" ] || return 1
  local dir p
  dir=$(printf 'server-%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
  for p in $(pgrep '^wineserver'); do
    case $(readlink "/proc/$p/cwd" 2>/dev/null) in */"$dir") return 0 ;; esac
  done
  return 1
}
server_running || own_server=1

make_prefix() {
  (
    flock 9
    if [ ! -f "$prefix/.qova-ready" ]; then
      "$loader" wineboot -i >/dev/null 2>&1
      if [ -z "$screens" ]; then
        "$loader" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
        "$loader" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1920x1080 /f >/dev/null 2>&1
      fi
      /usr/lib/wine/wineserver -w
      touch "$prefix/.qova-ready"
    fi
  ) 9>"$prefix.lock"
}
mkdir -p "$(dirname "$prefix")"
run_child make_prefix
[ -f "$prefix/.qova-ready" ] || { echo "wine-run: could not make the Wine prefix $prefix" >&2; exit 1; }
[ -n "$program" ] || exit 0

run_child "$loader" "$@"
rc=$?
[ "$rc" = 0 ] || echo "wine-run: $(basename "$program") ended with code $rc (DISPLAY=$DISPLAY)" >&2
exit $rc
