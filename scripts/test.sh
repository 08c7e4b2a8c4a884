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
# Wine here runs the programs of the architecture the kernel can execute:
# 32-bit where IA-32 emulation is on, otherwise the same sources for x86-64.
wine_preset=win32
[ "$(scripts/wine-arch.sh)" = x86_64 ] && wine_preset=win64

ctest --preset host -j2
ctest --preset win32 -L ship
ctest --preset win64 -L 'ship|release'
ctest --preset "$wine_preset" -L wine
ctest --preset "$wine_preset" -L firstrun
