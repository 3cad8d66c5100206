#!/usr/bin/env bash
# Plays the game in a web browser: builds the page when it is not built yet (tools/build-web.sh)
# and serves it on 127.0.0.1, on PORT or a free port, with the two headers the page needs,
# printing the address to open. Ctrl+C stops the server. Usage: play-web.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-web}
[ -f "$build/site/hallway-dash.wasm" ] || "$root/tools/build-web.sh" "$build"
exec python3 "$root/tools/serve_web.py" --root "$build/site" --port "${PORT:-0}"
