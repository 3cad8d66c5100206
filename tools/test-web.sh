#!/usr/bin/env bash
# The browser stage of the test command: builds the page and the tests with Emscripten once
# (tools/build-web.sh, in the folder $HD_WEB_BUILD, default build-web) and runs
#   1. the tests that need neither X nor tmux under node, one node process per test executable,
#      which runs each of its cases in a node process of its own as on Linux;
#   2. end to end, the page served on 127.0.0.1 (tools/serve_web.py) in headless Chromium,
#      driven through the DevTools protocol by the Linux build's web_e2e_test (whose build
#      folder is the argument, default "build"): the introduction pixel for pixel against the
#      Linux window's, the walk to the lab and the green ending with code 0, QUIT (also on a
#      French keyboard), an error box answered by key, a hidden tab and back, Pause, keys held
#      when the page loses the focus, window sizes and device pixel ratios, a page served
#      without the two isolation headers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=${1:-build}
web_build=${HD_WEB_BUILD:-build-web}
jobs=${JOBS:-$(nproc)}
# Each part says how long it took, for the cost of the stage.
stage_started=$(date +%s)
part_started=$stage_started
part_done() {
    echo "$1 in $(( $(date +%s) - part_started )) s"
    part_started=$(date +%s)
}
tools/install-deps.sh test # Emscripten, node, Chromium and the DevTools client among them
HD_TESTS=ON JOBS=$jobs tools/build-web.sh "$web_build"
# The tests and the error program's page, in the same folder as the page, with what
# build-web.sh gives Debian's emcc: /usr/bin/python3's modules, Debian's node modules, and a
# cache of the build's own where the system's is not writable.
export EM_PYTHON=${EM_PYTHON:-/usr/bin/python3} NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
[ -w /usr/share/emscripten/cache ] || export EM_CACHE=${EM_CACHE:-$root/$web_build/emscripten-cache}
cmake --build "$web_build" -j"$jobs"
part_done "Web build"

ctest --test-dir "$web_build" --output-on-failure -j"$jobs"
part_done "Tests under node"

# Every case starts its own browser, a few processes each: at most four cases at a time.
e2e_jobs=$(( jobs < 4 ? jobs : 4 ))
HD_WEB_SITE=$(realpath "$web_build/site") HD_WEB_FAULT_SITE=$(realpath "$web_build/fault-site") \
    ctest --test-dir "$linux_build" --output-on-failure -j"$e2e_jobs" -L '^web_e2e_test$'
part_done "End-to-end tests of the page in headless Chromium"
echo "Web stage in $(( $(date +%s) - stage_started )) s"
