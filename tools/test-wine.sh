#!/usr/bin/env bash
# Cross-builds the Windows program and its tests (tools/build-windows.sh --tests) and runs them
# under Wine in a private Wine prefix made here and removed afterwards:
#   1. the tests that need neither X nor tmux, one Wine process per test executable, which
#      runs each of its cases in a process of its own as on Linux;
#   2. end to end, the game's .exe and the error program's in their windows on private Xvfb
#      servers, driven and read back by the Linux build's own end-to-end tests (whose build
#      folder is the argument, default "build"): the introduction, the walk to the lab and the
#      green ending with code 0, closing the window at the prompt, an error box answered with
#      the keyboard, Alt+Enter full screen and back;
#   3. the zip built again in another folder is the same bytes as the first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=${1:-build}
windows_build=${HD_WINDOWS_BUILD:-build-win}
jobs=$(nproc)
# Each part says how long it took, for the cost of the stage.
stage_started=$(date +%s)
part_started=$stage_started
part_done() {
    echo "$1 in $(( $(date +%s) - part_started )) s"
    part_started=$(date +%s)
}
tools/install-deps.sh test # Wine and GoogleTest's sources besides the cross compiler
HD_WINDOWS_BUILD=$windows_build tools/build-windows.sh --tests
part_done "Windows build"

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers: the programs need neither, and nothing may be downloaded.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2> /dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# The server starts first and stays up between the test processes, so each starts in a
# fraction of a second instead of several; the prefix is made once, without a display.
mkdir "$WINEPREFIX"
env -u DISPLAY wineserver -p
env -u DISPLAY wineboot --init > /dev/null 2>&1
part_done "Wine prefix ready"
env -u DISPLAY ctest --test-dir "$windows_build" --output-on-failure -j"$jobs"
part_done "Windows tests under Wine"

# Each end-to-end test starts its own X server; a Wine server kept from an earlier one would
# still speak to that server's display, so every program starts under a fresh Wine server.
wineserver -k 2> /dev/null || true
wineserver -w
mkdir "$work/programs"
for program in "$windows_build/hallway-dash.exe" "$windows_build/tests/fault_error_window.exe"; do
    name=$(basename "$program" .exe)
    cat > "$work/programs/$name" << SCRIPT
#!/bin/sh
wineserver -k 2> /dev/null
wineserver -w
exec wine "$(realpath "$program")" "\$@"
SCRIPT
    chmod +x "$work/programs/$name"
done
# (A parameterised case's name goes on with a blank and its parameter.) Each program's first
# window waits for a fresh Wine server and Wine's libraries: the tests allow a minute more.
HD_GAME=$work/programs/hallway-dash HD_PROGRAMS=$work/programs HD_START_ALLOWANCE_MS=60000 \
    ctest --test-dir "$linux_build" --output-on-failure -R "^($(paste -sd '|' tools/wine-e2e-tests))( |\$)"
part_done "End-to-end tests of the .exe under Wine"
# The same commit built again, in a folder of another name and depth, packs the same zip: no
# link time in the program, and every entry of the zip dated by the last commit.
again=$work/again/elsewhere
cmake -S . -B "$again" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DHD_TESTS=OFF -DHD_BENCH=OFF > /dev/null
cmake --build "$again" -j"$jobs" --target hallway-dash > /dev/null
(cd "$again" && cpack -G ZIP > /dev/null)
first_zip=$(ls "$windows_build"/hallway-dash-*-win64.zip)
echo "Windows zip built twice: sha256 $(sha256sum < "$first_zip" | cut -d' ' -f1)"
cmp "$first_zip" "$again/$(basename "$first_zip")"
part_done "The zip built again"
echo "Wine stage in $(( $(date +%s) - stage_started )) s"
