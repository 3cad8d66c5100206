#!/usr/bin/env bash
# Builds the game as a web page: the static folder BUILD_DIR/site (index.html, the program's
# .js, .wasm and worker script, the icon) and its zip, BUILD_DIR/hallway-dash-1.0.0-web.zip.
# Installs Emscripten (Debian's package) when it is missing. Usage: build-web.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-web}
case "$build" in /*) ;; *) build=$PWD/$build ;; esac
command -v emcmake >/dev/null || "$root/tools/install-deps.sh" web
# Debian's emcc: its Python modules are /usr/bin/python3's, and its link steps at -O1 and up
# run node scripts that need Debian's node modules.
export EM_PYTHON=${EM_PYTHON:-/usr/bin/python3}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# A cache of its own when the system's is not writable (emcc writes to it while it builds).
cache=/usr/share/emscripten/cache
if [ ! -w "$cache" ]; then
  export EM_CACHE=${EM_CACHE:-$build/emscripten-cache}
  if [ ! -d "$EM_CACHE" ]; then mkdir -p "$EM_CACHE" && cp -a "$cache/." "$EM_CACHE/"; fi
fi
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHD_TESTS="${HD_TESTS:-OFF}" \
  -DHD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target hallway-dash
site=$build/site
version=$(sed -n 's/^project(hallway_dash VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
zip_file=$build/hallway-dash-$version-web.zip
rm -f "$zip_file"
# The page's own files only (tests may build more programs into the folder). The same bytes
# from the same build: fixed times and order, no extra fields.
page=(hallway-dash.js hallway-dash.wasm hallway-dash.worker.js hallway-dash.png index.html page.css
      page.js)
(cd "$site" && touch -d @0 "${page[@]}" &&
  printf '%s\n' "${page[@]}" | LC_ALL=C sort | TZ=UTC zip -q -X -D "$zip_file" -@)
echo "The page: $site (and $zip_file)"
