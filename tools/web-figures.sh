#!/usr/bin/env bash
# Prints, in one run, the page's figures beside the Linux window's: the time from loading the
# page to the introduction's first line on its canvas (against the Linux window's launch), the
# bytes of the page's files (wasm, js, html; gzip-compressed too) and what its loading fetched,
# the processor share of all the browser's processes at the introduction and at the command
# prompt against the Linux window's (goal: at most 1.5 times), the time from a key to its echo
# at the prompt, and the capture and PRINT USING template benchmarks under node as ratios to
# the Linux build's. A developer tool, not a test stage: it takes a few minutes and wants an
# otherwise quiet machine. Headless Chromium draws in software (no GPU).
#
#   tools/web-figures.sh [linux build folder, default build]
#
# The web build folder is HD_WEB_BUILD (default build-web), as for tools/test-web.sh. Google
# Benchmark has no WebAssembly package: its Debian source is fetched once with apt-get
# (tools/google-benchmark-source.sh) and built with emcc into the web build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=${1:-build}
web_build=${HD_WEB_BUILD:-build-web}
benches=(capture_bench template_bench)
repetitions=5
jobs=$(nproc)
tools/install-deps.sh test

# The Linux side: the game, the window's launch figures, the page's figures program (a Linux
# program driving the browser) and the two benchmarks, in Release.
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=ON -DHD_BENCH=ON > /dev/null
cmake --build "$linux_build" -j"$jobs" --target hallway-dash idle_figures web_figures \
    "${benches[@]}" > /dev/null

# The page as a player gets it, then Google Benchmark and the two benchmarks for node, in the
# same folder with what build-web.sh gives Debian's emcc.
JOBS=$jobs tools/build-web.sh "$web_build" > /dev/null
export EM_PYTHON=${EM_PYTHON:-/usr/bin/python3} NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
[ -w /usr/share/emscripten/cache ] || export EM_CACHE=${EM_CACHE:-$root/$web_build/emscripten-cache}
gbench=$root/$web_build/google-benchmark
if [ ! -f "$gbench/prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then
    tools/google-benchmark-source.sh "$gbench"
    emcmake cmake -S "$gbench/source" -B "$gbench/build" -DCMAKE_BUILD_TYPE=Release \
        -DGIT_VERSION="$(cat "$gbench/source/DEBIAN_VERSION")" -DBUILD_SHARED_LIBS=OFF \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF -DCMAKE_CXX_FLAGS=-pthread \
        -DCMAKE_INSTALL_PREFIX="$gbench/prefix" > "$gbench/configure.log" 2>&1
    cmake --build "$gbench/build" -j"$jobs" > /dev/null
    cmake --install "$gbench/build" > /dev/null
fi
cmake -S . -B "$web_build" -DHD_BENCH=ON -Dbenchmark_DIR="$gbench/prefix/lib/cmake/benchmark" \
    > /dev/null
cmake --build "$web_build" -j"$jobs" --target "${benches[@]}" > /dev/null
site=$web_build/site

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Benchmarks: $repetitions repetitions each, Linux then node" >&2
for bench in "${benches[@]}"; do
    args=(--benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true
          --benchmark_out_format=json)
    "$linux_build/bench/$bench" "${args[@]}" --benchmark_out="$work/$bench-linux.json" > /dev/null
    node --no-experimental-fetch "$web_build/bench/$bench.js" "${args[@]}" \
        --benchmark_out="$work/$bench-node.json" > /dev/null 2>&1
done
echo "The Linux window's launches, then the page in headless Chromium" >&2
"$linux_build/bench/idle_figures" --only launch > "$work/linux.txt"
"$linux_build/bench/web_figures" "$site" > "$work/web.txt"

HD_TOOLS="$root/tools" python3 - "$work" "$site" "${benches[@]}" << 'PYTHON'
import gzip, os, sys

sys.path.insert(0, os.environ["HD_TOOLS"])
from figures_table import figures, medians, row

work, site = sys.argv[1:3]
benches = sys.argv[3:]

print(f"\n  {'':<54} {'Linux':>12} {'web':>12} {'web/Linux':>10}")
for bench in benches:
    linux, node = medians(f"{work}/{bench}-linux.json"), medians(f"{work}/{bench}-node.json")
    print(f"{bench}: wall time per iteration, ns, median of the repetitions (node's processor "
          "time is its wall time)")
    for name, run in linux.items():
        other = node.get(name)
        row(name, float(run["real_time"]), float(other["real_time"]) if other else None)
    for name, run in linux.items():
        if "ratio" in run:
            other = node.get(name, {}).get("ratio")
            row(f"{name}: ratio (template / snprintf)", float(run["ratio"]),
                float(other) if other is not None else None)

lin, web = figures(f"{work}/linux.txt"), figures(f"{work}/web.txt")
number = lambda values, key: float(values[key]) if key in values else None
print("Start-up, ms: Linux from launch, the page from navigation, to the introduction's first "
      "line")
row("first", number(lin, "startup_first_ms"), number(web, "load_first_ms"))
row(f"median of the next {web.get('load_later_count', '?')} (Linux: "
    f"{lin.get('startup_later_count', '?')})", number(lin, "startup_later_ms"),
    number(web, "load_later_ms"))
print("Processor share over 4 s, per cent of one processor (goal: web at most 1.5 x Linux)")
for state, title in (("share_intro", "introduction"), ("share_prompt", "command prompt")):
    row(f"{title}: the game / all the browser's processes", number(lin, state),
        number(web, state))
    for kind, value in sorted(web.get(state + "_beside", {}).items()):
        row(f"  {title}: {kind}", None, value)
    print(f"    the renderer's threads, per cent: {web.get(state + '_threads', '-')}")
print("Key to echo at the prompt, ms: Linux from the XTEST key to the window's row read "
      f"back ({lin.get('echo_count', '?')} keys), the page from its keydown to the animation "
      f"frame that shows the letter ({web.get('echo_count', '?')} keys)")
row("median", number(lin, "echo_median_ms"), number(web, "echo_median_ms"))
row("  median to the frame's publication waking the page", None,
    number(web, "echo_woken_median_ms"))
row("  median to the page's draw of that frame", None, number(web, "echo_drawn_median_ms"))
row("worst", number(lin, "echo_worst_ms"), number(web, "echo_worst_ms"))
print(f"The page's files, bytes {'as served':>40} {'gzip -9':>12}")
kinds = {"wasm": [], "js": [], "html": [], "other": []}
for name in sorted(os.listdir(site)):
    extension = name.rsplit(".", 1)[-1]
    kinds[extension if extension in kinds else "other"].append(name)
for kind, names in kinds.items():
    raw = sum(os.path.getsize(os.path.join(site, n)) for n in names)
    packed = sum(len(gzip.compress(open(os.path.join(site, n), "rb").read(), 9)) for n in names)
    print(f"  {kind + ': ' + ' '.join(names):<54} {raw:12} {packed:12}")
fetched = [entry.split() for entry in web.get("transfers", "").strip('"').split(";") if entry]
print(f"What one load fetched (resource timing, headers included): "
      f"{sum(int(e[1]) for e in fetched if len(e) > 1)} bytes in {len(fetched)} fetches")
print(f"\nThe introduction's first line: Linux window \"{lin.get('intro_row', '-')}\"")
print(f"  page (scale {web.get('scale', '?')}): \"{web.get('intro_row', '-')}\"")
failures = [line for path in ("linux.txt", "web.txt")
            for line in open(f"{work}/{path}") if line.startswith("figure failed")]
for line in failures:
    print(line.strip())
sys.exit(1 if failures else 0)
PYTHON
