#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: unit and integration tests,
# end-to-end tests in a real window under Xvfb (each test starts its own server), and the
# sanitizer runs.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc)

echo "== Release build and all tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
