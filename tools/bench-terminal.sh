#!/usr/bin/env bash
# Builds in Release and prints the game's figures in a terminal: its processor share at the
# introduction and at the command prompt in a tmux pane without an X display, the bytes a second
# it writes to the terminal at the prompt, and the time from a key to its echo in the pane. Keep
# the machine otherwise quiet. --game PATH measures another build of the game.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=ON -DHD_BENCH=ON > /dev/null
cmake --build build -j"$(nproc)" --target hallway-dash terminal_figures
exec build/bench/terminal_figures "$@"
