#!/usr/bin/env bash
# Installs what the game needs, builds it in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh game
cmake -S . -B build-game -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=OFF -DHD_BENCH=OFF > /dev/null
cmake --build build-game -j"$(nproc)" --target hallway-dash
exec build-game/hallway-dash "$@"
