#!/usr/bin/env bash
# runner_stop.sh SOURCE_DIR PREFIX PROGRAM: cmake/wine-run.sh, stopped by
# TERM or by INT while PROGRAM (one that runs until it is closed) is up,
# ends within seconds with 143 or 130, and leaves none of the processes it
# started: no Wine process, no Wine server, no X server.
set -u
src=$1 prefix=$2 program=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tagged() { grep -lsF -- "QOVA_RUNNER_TAG=$1" /proc/[0-9]*/environ | cut -d/ -f3; }
# Wine names a Windows process after its program (cut at 15 characters).
name=$(basename "$program")
comm=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]' | cut -c1-15)
up() {
  local p
  for p in $(tagged "$1"); do
    [ "$(tr "[:upper:]" "[:lower:]" 2>/dev/null <"/proc/$p/comm")" = "$comm" ] && return 0
  done
  return 1
}
ends() { for _ in $(seq "$(($2 * 10))"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }

# signal, the runner's exit code
while read -r sig code; do
  tag=qova-runner-$$-$sig
  # A job of its own process group: a shell without job control starts
  # background commands with INT ignored.
  set -m
  QOVA_RUNNER_TAG=$tag env -u DISPLAY "$src/cmake/wine-run.sh" "$prefix" "$program" &
  runner=$!
  set +m
  started=0
  for _ in $(seq 1200); do up "$tag" && { started=1; break; }; kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
  if [ "$started" = 0 ]; then
    fail "$sig: $name did not start under wine-run.sh within 120 s"
  else
    kill "-$sig" "$runner"
    if ends "$runner" 30; then
      wait "$runner"
      rc=$?
      [ "$rc" = "$code" ] || fail "$sig: wine-run.sh ended with $rc, not $code"
    else
      fail "$sig: wine-run.sh still running 30 s after $sig"
    fi
  fi
  # Wine reports a process's end before the last of its threads are gone.
  for _ in $(seq 50); do [ -z "$(tagged "$tag")" ] && break; sleep 0.1; done
  left=$(tagged "$tag")
  if [ -n "$left" ]; then
    fail "$sig: still running after wine-run.sh: $(ps -o pid=,args= -p "$(echo $left | tr ' ' ,)" | tr '\n' ';')"
    # Ended here so that a failure leaves nothing behind either (TERM first:
    # an X server so ended removes its lock and socket).
    kill $left 2>/dev/null
    sleep 2
    left=$(tagged "$tag")
    [ -z "$left" ] || kill -KILL $left 2>/dev/null
  fi
done <<'CASES'
TERM 143
INT 130
CASES

[ "$failures" = 0 ] || exit 1
echo "wine-run.sh ended $name and everything it started on TERM and on INT"
