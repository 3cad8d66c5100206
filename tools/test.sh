#!/usr/bin/env bash
# Installs what the tests need, checks the folder layers, builds, and runs every test:
#   1. Release build: unit, integration and end-to-end tests (each end-to-end test starts its
#      own Xvfb server, so no display is needed), then the install rules and the Debian package
#      (tools/test-install.sh);
#   2. the same tests built with AddressSanitizer and UBSan;
#   3. the threaded tests built with ThreadSanitizer;
#   4. the fuzzers, 60 seconds each, with AddressSanitizer and UBSan;
#   5. the Windows program cross-built with MinGW-w64 (tools/build-windows.sh) and tested under
#      Wine: the tests that need neither X nor tmux, then the game and the error program in
#      their windows, driven by the Linux build's end-to-end tests (tools/test-wine.sh);
#   6. the page built with Emscripten (tools/build-web.sh): the tests that need neither X nor
#      tmux under node, then the page in headless Chromium, driven by the Linux build's
#      web_e2e_test (tools/test-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
# Each stage's wall time, printed as a table at the end: the whole command has a time budget
# (CI stops at 90 minutes), and the table shows which stage grew.
stage_names=()
stage_starts=()
stage() {
    stage_names+=("$*")
    stage_starts+=("$SECONDS")
    printf '\n== %s\n' "$*"
}
stage_times() {
    local i end
    printf '\n== Stage times\n'
    for i in "${!stage_names[@]}"; do
        end=${stage_starts[$((i + 1))]:-$SECONDS}
        printf '%5d s  %s\n' $((end - stage_starts[i])) "${stage_names[i]}"
    done
    printf '%5d s  in all\n' "$SECONDS"
}
# Also when a stage fails: then the table shows how far the command got and how long it took.
trap stage_times EXIT

stage "Packages the tests need"
tools/install-deps.sh test

stage "Folder layers"
tools/check_layers.py

stage "Release build and every test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=ON -DHD_BENCH=ON > /dev/null
cmake --build build -j"$jobs"
# The page's end-to-end tests need the web build: they run in its own stage.
ctest --test-dir build --output-on-failure -j"$jobs" -LE '^web_e2e_test$'

stage "Install rules and the Debian package"
tools/test-install.sh build

stage "AddressSanitizer and UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHD_SANITIZE=address \
      -DHD_BENCH=OFF > /dev/null
cmake --build build-asan -j"$jobs"
# verify_asan_link_order=0: the time-out test runs the game under faketime, whose preloaded
# library comes before the sanitizer runtime.
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:verify_asan_link_order=0 \
LSAN_OPTIONS=suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE '^web_e2e_test$'

stage "ThreadSanitizer (threaded tests)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHD_SANITIZE=thread \
      -DHD_BENCH=OFF > /dev/null
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/sanitizers/tsan.supp \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L "$(cat tools/sanitizers/tsan-tests)"

stage "Fuzzers (60 s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHD_FUZZ=ON \
      -DHD_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
      > /dev/null
cmake --build build-fuzz -j"$jobs" $(for f in fuzz/*_fuzz.cpp; do
    [ -e "$f" ] && printf -- '--target %s ' "$(basename "$f" .cpp)"; done)
# As many fuzzers at a time as there are processors (each runs on one), their reports printed
# in order once they are done.
fuzz_work=$(mktemp -d)
fuzz_names=()
for f in fuzz/*_fuzz.cpp; do
    [ -e "$f" ] || continue
    name=$(basename "$f" .cpp)
    fuzz_names+=("$name")
    while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    mkdir "$fuzz_work/$name"
    (cd "$fuzz_work/$name" && UBSAN_OPTIONS=halt_on_error=1 "$root/build-fuzz/fuzz/$name" \
        -max_total_time=60 -print_final_stats=1 > report 2>&1 || echo failed > failed) &
done
wait
fuzz_failed=0
for name in "${fuzz_names[@]}"; do
    echo "-- $name"
    if [ ! -e "$fuzz_work/$name/failed" ]; then
        tail -n 5 "$fuzz_work/$name/report"
    else
        cat "$fuzz_work/$name/report"
        echo "(its crashing input is in $fuzz_work/$name)"
        fuzz_failed=$((fuzz_failed + 1))
    fi
done
[ "$fuzz_failed" = 0 ] && rm -rf "$fuzz_work" # else the crashing inputs stay there
echo "fuzzers: $((${#fuzz_names[@]} - fuzz_failed)) passed, $fuzz_failed failed"
[ "$fuzz_failed" = 0 ]

stage "Windows under Wine"
tools/test-wine.sh build

stage "The page in a browser"
tools/test-web.sh build
