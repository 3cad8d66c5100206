#!/usr/bin/env bash
# Builds in Release and prints the idle figures: the processor share of the game in each of
# its waiting states beside a bare freeglut window, the time from a key to the end of every
# kind of key wait, the key-to-screen and X-to-key-ring latencies, and the time from closing
# the window to the end of the process with two busy processes beside it. Takes a few minutes;
# keep the machine otherwise quiet. Arguments go to the program (--game PATH measures another
# build of the game with the same yardstick).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=ON -DHD_BENCH=ON > /dev/null
cmake --build build -j"$(nproc)" --target hallway-dash input_echo idle_bare_window idle_figures
exec build/bench/idle_figures "$@"
