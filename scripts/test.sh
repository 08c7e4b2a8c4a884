#!/usr/bin/env bash
# Every test: installs what is missing, builds the portable core with its unit
# tests (ASan + UBSan), the shipped 32-bit programs, and runs the Windows
# programs' end-to-end tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1"; }

build host
build win32
# Wine here runs the programs of the architecture the kernel can execute:
# 32-bit where IA-32 emulation is on, otherwise the same sources for x86-64.
wine_preset=win32
if [ "$(scripts/wine-arch.sh)" = x86_64 ]; then wine_preset=win64; build win64; fi

ctest --preset host -j2
ctest --preset win32 -L ship
ctest --preset "$wine_preset" -L wine
