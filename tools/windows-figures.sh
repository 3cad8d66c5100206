#!/usr/bin/env bash
# Prints, in one run, the Windows program's figures beside the Linux build's: the capture and
# PRINT USING template benchmarks (the .exe under Wine against the Linux build, as ratios), the
# processor share at the introduction and at the command prompt (with Wine's server and helper
# processes beside the game counted apart), the time from launch to the introduction's text on
# the window, and the sizes of the program and of the zip. A developer tool, not a test stage:
# it takes a few minutes and wants an otherwise quiet machine.
#
#   tools/windows-figures.sh [linux build folder, default build]
#
# The Windows build folder is HD_WINDOWS_BUILD (default build-win), as for tools/test-wine.sh.
# Google Benchmark has no MinGW-w64 package: its Debian source is fetched once with apt-get
# (tools/google-benchmark-source.sh) and cross-built into the Windows build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=${1:-build}
windows_build=${HD_WINDOWS_BUILD:-build-win}
benches=(capture_bench template_bench)
repetitions=5
tools/install-deps.sh test

# The Linux side: the game, the launch figures and the two benchmarks, in Release.
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=ON -DHD_BENCH=ON > /dev/null
cmake --build "$linux_build" -j"$(nproc)" --target hallway-dash idle_figures "${benches[@]}" \
    > /dev/null

# Google Benchmark for MinGW-w64, from the source of the version Debian packages.
gbench=$root/$windows_build/google-benchmark
if [ ! -f "$gbench/prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
    tools/google-benchmark-source.sh "$gbench"
    version=$(cat "$gbench/source/DEBIAN_VERSION")
    # (Its feature checks warn that they cannot run cross-built programs: they need not.)
    cmake -S "$gbench/source" -B "$gbench/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
          -DCMAKE_BUILD_TYPE=Release -DGIT_VERSION="$version" -DBUILD_SHARED_LIBS=OFF \
          -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
          -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
          -DCMAKE_INSTALL_PREFIX="$gbench/prefix" > "$gbench/configure.log" 2>&1
    cmake --build "$gbench/build" -j"$(nproc)" > /dev/null
    cmake --install "$gbench/build" > /dev/null
fi

# The Windows side: the program and its zip as a player gets them, then the two benchmarks.
HD_WINDOWS_BUILD=$windows_build tools/build-windows.sh > /dev/null
cmake -S . -B "$windows_build" -DHD_BENCH=ON -Dbenchmark_DIR="$gbench/prefix/lib/cmake/benchmark" \
    > /dev/null
cmake --build "$windows_build" -j"$(nproc)" --target "${benches[@]}" > /dev/null
exe=$windows_build/hallway-dash.exe
zip=$(ls "$windows_build"/hallway-dash-*-win64.zip)

# A private Wine prefix, made here and removed afterwards, as the Wine test stage makes its own.
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2> /dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$WINEPREFIX"
env -u DISPLAY wineserver -p
env -u DISPLAY wineboot --init > /dev/null 2>&1

echo "Benchmarks: $repetitions repetitions each, Linux then Wine" >&2
for bench in "${benches[@]}"; do
    args=(--benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true
          --benchmark_out_format=json)
    "$linux_build/bench/$bench" "${args[@]}" --benchmark_out="$work/$bench-linux.json" > /dev/null
    # An absolute path: the runtime works in the folder of its executable.
    env -u DISPLAY wine "$root/$windows_build/bench/$bench.exe" "${args[@]}" \
        --benchmark_out="$(winepath -w "$work/$bench-wine.json")" > /dev/null
done

# The launches start under a fresh Wine server: the one of the benchmarks knew no display, and
# the first launch starts Wine's helper processes for the figures' own X server.
wineserver -k 2> /dev/null || true
wineserver -w
# The game is started as a player gets it: from the zip, unpacked into a folder of its own.
mkdir "$work/programs" "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$root/$zip")
unpacked=$(ls -d "$work"/unpacked/*)
echo "The zip holds: $(cd "$unpacked" && ls | paste -sd ' ')" >&2
# Only the processes this script starts carry the prefix in their environment (the game, Wine's
# server and helpers), not the figures program and its X server: those are the ones counted
# beside the game.
printf '#!/bin/sh\ncd "%s" && WINEPREFIX="%s" exec wine hallway-dash.exe "$@"\n' "$unpacked" \
    "$WINEPREFIX" \
    > "$work/programs/hallway-dash"
chmod +x "$work/programs/hallway-dash"
env -u DISPLAY wineserver -p
echo "Launches: Linux then Wine" >&2
env -u WINEPREFIX "$linux_build/bench/idle_figures" --only launch > "$work/launch-linux.txt"
env -u WINEPREFIX "$linux_build/bench/idle_figures" --only launch --game "$work/programs/hallway-dash" \
    --beside "WINEPREFIX=$WINEPREFIX" > "$work/launch-wine.txt"

strip -o "$work/hallway-dash-stripped" "$linux_build/hallway-dash"
HD_TOOLS="$root/tools" python3 - "$work" "$linux_build/hallway-dash" "$work/hallway-dash-stripped" "$exe" "$zip" \
    "${benches[@]}" << 'PYTHON'
import os, sys

sys.path.insert(0, os.environ["HD_TOOLS"])
from figures_table import figures, medians, row

work, linux_program, linux_stripped, exe, zip_path = sys.argv[1:6]
benches = sys.argv[6:]

print(f"\n  {'':<54} {'Linux':>12} {'Wine':>12} {'Wine/Linux':>10}")
for bench in benches:
    linux, wine = medians(f"{work}/{bench}-linux.json"), medians(f"{work}/{bench}-wine.json")
    print(f"{bench}: processor time per iteration, ns, median of the repetitions (after it the "
          "ratio of wall times)")
    for name, run in linux.items():
        other = wine.get(name)
        wall = f"  ({float(other['real_time']) / float(run['real_time']):.2f})" if other else ""
        row(name, float(run["cpu_time"]), float(other["cpu_time"]) if other else None, wall)
    counters = [(name, key) for name, run in linux.items() for key in ("ratio",) if key in run]
    for name, key in counters:
        other = wine.get(name, {}).get(key)
        row(f"{name}: {key} (template / snprintf)", float(linux[name][key]),
            float(other) if other is not None else None)

lin, win = figures(f"{work}/launch-linux.txt"), figures(f"{work}/launch-wine.txt")
number = lambda values, key: float(values[key]) if key in values else None
print("Start-up: launch to the introduction's first line on the window, ms")
row("first launch", number(lin, "startup_first_ms"), number(win, "startup_first_ms"))
row(f"median of the next {lin.get('startup_later_count', '?')} launches",
    number(lin, "startup_later_ms"), number(win, "startup_later_ms"))
row("of which launch to the window on the screen, first", number(lin, "window_first_ms"),
    number(win, "window_first_ms"))
row("of which launch to the window on the screen, median", number(lin, "window_later_ms"),
    number(win, "window_later_ms"))
print("Processor share over 4 s, per cent of one processor")
for state, title in (("share_intro", "introduction"), ("share_prompt", "command prompt")):
    row(f"{title}: the game", number(lin, state), number(win, state))
    beside = win.get(state + "_beside", {})
    # (Its process name carries the word size: wineserver64.)
    server = sum(v for k, v in beside.items() if k.startswith("wineserver"))
    row(f"{title}: wineserver beside it", None, server)
    others = {k: v for k, v in beside.items() if not k.startswith("wineserver")}
    row(f"{title}: Wine's other processes beside it", None, sum(others.values()))
    row(f"{title}: game and all of Wine", number(lin, state),
        (number(win, state) or 0) + sum(beside.values()))
print("Sizes, bytes")
row("program (Linux stripped / .exe)", os.path.getsize(linux_stripped), os.path.getsize(exe))
row("zip (.exe, README.txt, LICENSE.txt)", None, os.path.getsize(zip_path))
print(f"\nThe introduction's first line as read from the window: Linux \"{lin.get('intro_row', '-')}\"")
print(f"  Wine, the .exe from the zip: \"{win.get('intro_row', '-')}\"")
print("Threads of the game (per cent, runs a second):")
for state in ("share_intro", "share_prompt"):
    print(f"  {state} Linux: {lin.get(state + '_threads', '-')}")
    print(f"  {state} Wine:  {win.get(state + '_threads', '-')}")
    beside = win.get(state + "_beside", {})
    print(f"  {state} Wine's processes: " +
          ", ".join(f"{k} {v:.2f}" for k, v in sorted(beside.items())))
failures = [line for path in ("launch-linux.txt", "launch-wine.txt")
            for line in open(f"{work}/{path}") if line.startswith("figure failed")]
for line in failures:
    print("  " + line.strip())
PYTHON
