#!/usr/bin/env bash
# Cross-builds the game for 64-bit Windows with MinGW-w64 (installing the cross compiler when it
# is missing) and packs it:
#   build-win/hallway-dash.exe                    the program, statically linked
#   build-win/hallway-dash-<version>-win64.zip    the program, README.txt and LICENSE.txt
# With --tests the Windows test programs are built too (tools/test.sh runs them under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
[ "${1:-}" = --tests ] && tests=ON
tools/install-deps.sh windows
build=${HD_WINDOWS_BUILD:-build-win}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DHD_TESTS=$tests -DHD_BENCH=OFF > /dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G ZIP > /dev/null)
ls -l "$build"/hallway-dash.exe "$build"/hallway-dash-*-win64.zip
