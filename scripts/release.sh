#!/usr/bin/env bash
# The operator's release: build/release/qova-<version>.zip, made by CPack
# from the win64 and win32 builds (both built beforehand): each build's
# qova.exe and Settings.exe in a folder of its own, and README.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in win64 win32; do
  [ -f "build/$preset/bin/qova.exe" ] && [ -f "build/$preset/bin/Settings.exe" ] ||
    { echo "release: build/$preset is not built (cmake --build --preset $preset)" >&2; exit 1; }
done
rm -rf build/release
cpack --config build/win64/CPackConfig.cmake >build/release.log 2>&1 ||
  { cat build/release.log >&2; echo "release: CPack failed" >&2; exit 1; }
# CPack's staging folder; the zip is what ships.
rm -rf build/release/_CPack_Packages build/release.log
ls build/release/qova-*.zip
