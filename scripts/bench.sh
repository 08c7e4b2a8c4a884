#!/usr/bin/env bash
# The poll-cycle benchmark: builds the Windows programs for the architecture
# Wine runs here, then runs the real qova.exe with the stand-in game under
# Wine and prints its figures (see docs/benchmark.md). Not part of the tests.
#   scripts/bench.sh [build-dir]
# Without a build dir it uses the win32 or win64 preset's.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=$(scripts/wine-arch.sh)
if [ $# -gt 0 ]; then
  cmake -S . -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$1" --target bench
else
  preset=win64
  [ "$arch" = i686 ] && preset=win32
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target bench
fi
