#!/usr/bin/env bash
# Every test: installs what is missing, builds the portable core with its unit
# tests (ASan + UBSan) and the Windows programs for 32-bit and 64-bit
# Windows, packs the release (build/release/qova-<version>.zip) and checks
# it, runs the Windows programs' end-to-end tests under Wine, and then the
# demo as a newcomer's first run, against a Wine prefix made afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1"; }

build host
build win32
build win64
scripts/release.sh
# The end-to-end tests run for every build whose programs Wine runs here:
# always the 64-bit one, and the 32-bit one where the kernel runs 32-bit
# code. The demo's first run uses the build the demo uses.
demo_preset=win32
[ "$(scripts/wine-arch.sh)" = x86_64 ] && demo_preset=win64

ctest --preset host -j2
ctest --preset win32 -L ship
ctest --preset win64 -L 'ship|release'
for arch in $(scripts/wine-arch.sh --all); do
  preset=win64
  [ "$arch" = i686 ] && preset=win32
  # A Wine test that fails runs once more (both results stay in the output):
  # now and then a Wine program ends at its start, before the test's first
  # line, on a machine this busy.
  ctest --preset "$preset" -L wine --repeat until-pass:2
done
ctest --preset "$demo_preset" -L firstrun
