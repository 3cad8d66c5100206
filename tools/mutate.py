#!/usr/bin/env python3
"""mutate.py - puts random one-line faults into one folder of the code, one at a time, and
reports those that none of the folder's tests notice.

Each fault (a mutant) is one line changed: a comparison or arithmetic operator swapped, a
whole-number constant off by one, true for false, && for ||, a statement dropped, or a
condition negated (the branches swapped). The tool rebuilds only the test executables mapped to
the folder (below), runs their cases through ctest until the first failure, and counts the
mutant caught when a case fails, crashes or runs past the time limit. A mutant that does not
compile counts for nothing. The same seed over the same sources gives the same mutants, so a
second run after new tests shows what they caught.

The faults go into a copy of the tree (by default, kept between runs so rebuilds stay
incremental) or, with --in-place, into the tree itself. Either way the file is put back after
each mutant, on Ctrl+C and on any error; a file a killed run left changed is put back from the
journal at the next start.

    tools/mutate.py runtime/values --count 15 --seed 1
    tools/mutate.py all --count 15 --seed 1 --report /tmp/before.json
    tools/mutate.py --recheck /tmp/before.json --report /tmp/after.json

A developer tool: not a stage of tools/test.sh.
"""

import argparse
import base64
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

# The folders a sweep ("all") covers, in layer order.
FOLDERS = [
    "runtime/platform",
    "runtime/frame",
    "runtime/values",
    "runtime/screen",
    "runtime/input",
    "runtime/window",
    "runtime/terminal",
    "runtime/process",
    "game",
]

# Folder (or single file, which wins over its folder) -> the test executables that judge its
# mutants. Short unit tests where the folder has them; an end-to-end test only where a file is
# reached by nothing else (the window's X11 and OpenGL side).
TESTS = {
    "runtime/platform": ["platform_test", "clock_test", "font_test", "palette_test"],
    "runtime/platform/message_box.cpp": ["platform_box_e2e_test"],
    # The division watch starts with a program's first routine: the box program has one.
    "runtime/platform/floating_point.cpp": ["platform_test", "platform_box_e2e_test"],
    "runtime/frame": [
        "frame_errors_test",
        "process_end_test",
        "process_housekeeping_test",
        "key_waits_test",
        "window_events_test",
    ],
    "runtime/values": [
        "string_space_test",
        "string_ops_test",
        "number_text_test",
        "template_test",
        "pool_test",
        "clock_test",
        "string_model_test",
    ],
    "runtime/screen": [
        "image_pages_test",
        "screen_mode_test",
        "palette_test",
        "font_test",
        "text_output_test",
        "cursor_colour_test",
        "clear_screen_test",
        "capture_test",
        "template_test",  # PRINT USING's printing
    ],
    "runtime/input": [
        "key_events_test",
        "key_queries_test",
        "key_flood_test",
        "key_waits_test",
        "pacing_test",
        "window_keys_test",
        "window_events_test",
    ],
    "runtime/window": ["window_keys_test", "window_events_test"],
    "runtime/window/keys_linux.cpp": ["window_keys_test", "key_window_test"],
    "runtime/window/window_linux.cpp": [
        "window_test",
        "window_events_test",
        "key_window_test",
        "big_screen_e2e_test",
    ],
    "runtime/window/x_events_linux.cpp": [
        "window_test",
        "window_events_test",
        "key_window_test",
        "big_screen_e2e_test",
    ],
    "runtime/window/x_properties_linux.cpp": [
        "window_test",
        "window_events_test",
        "key_window_test",
        "big_screen_e2e_test",
    ],
    "runtime/window/scale_linux.cpp": [
        "window_test",
        "window_events_test",
        "key_window_test",
        "big_screen_e2e_test",
    ],
    # Full screen and its way back under a window manager are reached only by the big-screen
    # test.
    "runtime/window/full_screen_linux.cpp": [
        "window_test",
        "window_events_test",
        "key_window_test",
        "big_screen_e2e_test",
    ],
    "runtime/window/present.cpp": ["window_test"],
    "runtime/terminal": ["terminal_test"],
    "runtime/process": [
        "chain_test",
        "chain_denied_test",
        "process_startup_test",
        "process_end_test",
        "process_housekeeping_test",
    ],
    "game": ["game_test"],
}

# The programs a test executable starts: rebuilt with it, or the test would judge the old code.
PROGRAMS = {
    "platform_box_e2e_test": ["platform_box_program"],
    "process_startup_test": ["process_cwd_program"],
    "key_window_test": ["input_echo"],
    "window_test": ["window_program"],
    "window_events_test": ["loop_turns"],
    "big_screen_e2e_test": ["hallway-dash", "clamp_manager"],
}

# ctest names left out of every run: the game's soak plays 2000 turns (minutes per mutant), and
# the key flood's end-to-end case needs the game's own executable and a private X server.
EXCLUDE = r"Soak|KeyFloodWindow"

# Files whose lines are generated data, not logic written by hand.
SKIP_FILES = {"runtime/platform/rom_tables.cpp"}  # tools/extract_rom_tables.py writes it

# Lines that are logging, checks of the build, or assertions: a fault there is no fault.
SKIP_LINE = re.compile(r"\bstderr\b|std::cerr|\bperror\(|\bassert\(|static_assert|^\s*#")

KINDS = ["comparison", "arithmetic", "constant", "logical", "statement", "condition"]

COMPARISON = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
ARITHMETIC = {
    "+": "-",
    "-": "+",
    "*": "/",
    "/": "*",
    "%": "*",
    "+=": "-=",
    "-=": "+=",
    "<<": ">>",
    ">>": "<<",
    "&": "|",
    "|": "&",
    "^": "&",
}
# Binary operators as clang-format writes them: one blank on each side.
OPERATOR = re.compile(r"(?<= )(<=|>=|==|!=|<<|>>|\+=|-=|&&|\|\||[<>+\-*/%&|^])(?= )")
NUMBER = re.compile(r"(?<![\w.'])(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)(?![\w.'])")
BOOLEAN = re.compile(r"\b(true|false)\b")
INCREMENT = re.compile(r"(\+\+|--)")
CONDITION = re.compile(r"^(\s*(?:\} else )?(?:if|while) \()(.*)(\)(?: \{)?)$")
DECLARATION = re.compile(r"^\s*(?:static |const |constexpr |unsigned |struct )*[A-Za-z_][\w:<>,]*[\s*&]+\w+\s*(?:=|;|\[|\{)")
JOURNAL = ".mutate-journal.json"

current_child = None  # the build or test process running now, killed with its group on exit


def mask_code(lines):
    """Each line with its comments and string/char literals blanked out (same length), so
    operators and numbers are only found in code."""
    out = []
    in_block = False
    for line in lines:
        chars = list(line)
        i = 0
        quote = None
        while i < len(chars):
            c = chars[i]
            nxt = chars[i + 1] if i + 1 < len(chars) else ""
            if in_block:
                if c == "*" and nxt == "/":
                    chars[i] = chars[i + 1] = " "
                    in_block = False
                    i += 2
                    continue
                chars[i] = " "
            elif quote:
                if c == "\\":
                    chars[i] = " "
                    if i + 1 < len(chars):
                        chars[i + 1] = " "
                    i += 2
                    continue
                if c == quote:
                    quote = None
                else:
                    chars[i] = " "
            elif c == "/" and nxt == "/":
                for j in range(i, len(chars)):
                    chars[j] = " "
                break
            elif c == "/" and nxt == "*":
                chars[i] = chars[i + 1] = " "
                in_block = True
                i += 2
                continue
            elif c in "\"'" and not (c == "'" and i > 0 and chars[i - 1].isalnum()):
                quote = c
            i += 1
        out.append("".join(chars))
    return out


def balanced(text):
    depth = 0
    for c in text:
        depth += c == "("
        depth -= c == ")"
        if depth < 0:
            return False
    return depth == 0


def line_mutants(path, number, line, code, previous_code):
    """The mutants of one line: (kind, mutated line) pairs."""
    found = []
    if not code.strip() or SKIP_LINE.search(line):
        return found

    def splice(start, end, text):
        return line[:start] + text + line[end:]

    for m in OPERATOR.finditer(code):
        op = m.group(1)
        if op in COMPARISON:
            found.append(("comparison", splice(m.start(1), m.end(1), COMPARISON[op])))
        elif op in ("&&", "||"):
            found.append(("logical", splice(m.start(1), m.end(1), "||" if op == "&&" else "&&")))
        elif op in ARITHMETIC:
            found.append(("arithmetic", splice(m.start(1), m.end(1), ARITHMETIC[op])))
    for m in INCREMENT.finditer(code):
        found.append(("arithmetic", splice(m.start(), m.end(), "--" if m.group() == "++" else "++")))
    # Numbers in lists of data (tables) are data: one changed byte of a table says little.
    numbers = list(NUMBER.finditer(code))
    if len(numbers) <= 4:
        for m in numbers:
            text, suffix = m.group(1), m.group(2)
            value = int(text, 0)
            new = value + 1 if value == 0 or (number + m.start()) % 2 else value - 1
            new_text = hex(new) if text.lower().startswith("0x") else str(new)
            found.append(("constant", splice(m.start(1), m.end(1), new_text)))
    for m in BOOLEAN.finditer(code):
        found.append(("constant", splice(m.start(), m.end(), "false" if m.group() == "true" else "true")))
    stripped = code.strip()
    starts_statement = previous_code.rstrip().endswith((";", "{", "}", ":", ")"))
    if (
        stripped.endswith(";")
        and starts_statement
        and balanced(stripped)
        and not DECLARATION.match(code)
        and not re.match(r"(return|case|default|using|typedef|extern|static|const)\b", stripped)
        and not stripped.startswith(("}", "{"))
    ):
        indent = line[: len(line) - len(line.lstrip())]
        found.append(("statement", indent + "{}"))
    m = CONDITION.match(code)
    if m and balanced(m.group(2)):
        start, end = len(m.group(1)), len(m.group(1)) + len(m.group(2))
        found.append(("condition", line[:start] + "!(" + line[start:end] + ")" + line[end:]))
    return [(kind, new) for kind, new in found if new != line]


def folder_mutants(tree, folder):
    """Every candidate mutant of the folder's .cpp files, in a fixed order."""
    result = []
    base = tree / folder
    for path in sorted(base.glob("*.cpp")):
        rel = str(path.relative_to(tree))
        # A Windows file (name_win32.cpp) is not compiled by this build: its faults would all
        # go through unjudged.
        if rel in SKIP_FILES or path.stem.endswith("_win32"):
            continue
        lines = path.read_text().split("\n")
        codes = mask_code(lines)
        previous = ";"
        for i, (line, code) in enumerate(zip(lines, codes)):
            for kind, new in line_mutants(rel, i + 1, line, code, previous):
                result.append({"file": rel, "line": i + 1, "kind": kind, "original": line, "mutant": new})
            if code.strip():
                previous = code
    return result


def choose_order(candidates, seed, folder):
    """The candidates in the order to try them: a kind drawn at random, then one of its
    mutants, so every kind gets its share however many constants a folder has."""
    rng = random.Random(f"{seed}:{folder}")
    by_kind = {k: [c for c in candidates if c["kind"] == k] for k in KINDS}
    for k in KINDS:
        rng.shuffle(by_kind[k])
    order = []
    while any(by_kind.values()):
        kind = rng.choice([k for k in KINDS if by_kind[k]])
        order.append(by_kind[kind].pop())
    return order


def tests_for(folder, file):
    return TESTS.get(file) or TESTS[folder]


def run(cmd, timeout=None, cwd=None):
    """Runs a command in its own process group; returns (status, output). Status None: the
    time ran out and the whole group was killed."""
    global current_child
    current_child = subprocess.Popen(
        cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True
    )
    try:
        out, _ = current_child.communicate(timeout=timeout)
        return current_child.returncode, out.decode(errors="replace")
    except subprocess.TimeoutExpired:
        os.killpg(current_child.pid, signal.SIGKILL)
        out, _ = current_child.communicate()
        return None, out.decode(errors="replace")
    finally:
        current_child = None


def build(build_dir, targets, jobs):
    cmd = ["cmake", "--build", str(build_dir), f"-j{jobs}"]
    for t in targets + [p for t in targets for p in PROGRAMS.get(t, [])]:
        cmd += ["--target", t]
    return run(cmd)


def run_tests(build_dir, targets, timeout):
    labels = "^(" + "|".join(targets) + ")$"
    cmd = ["ctest", "--test-dir", str(build_dir), "-L", labels, "-E", EXCLUDE, "--stop-on-failure"]
    cmd += ["--timeout", str(int(timeout)), "--output-on-failure"]
    return run(cmd, timeout=timeout)


class Tree:
    """The tree the faults go into, with the journal that makes every change undoable."""

    def __init__(self, root, build_dir):
        self.root = root
        self.build_dir = build_dir
        self.journal = build_dir / JOURNAL

    def recover(self, quiet=False):
        if self.journal.exists():
            entry = json.loads(self.journal.read_text())
            (self.root / entry["file"]).write_bytes(base64.b64decode(entry["content"]))
            self.journal.unlink()
            if not quiet:
                print(f"put back {entry['file']} left changed by an interrupted run")

    def apply(self, mutant):
        path = self.root / mutant["file"]
        content = path.read_bytes()
        self.journal.write_text(json.dumps({"file": mutant["file"], "content": base64.b64encode(content).decode()}))
        lines = content.decode().split("\n")
        if lines[mutant["line"] - 1] != mutant["original"]:
            self.journal.unlink()
            return False
        lines[mutant["line"] - 1] = mutant["mutant"]
        path.write_text("\n".join(lines))
        return True

    def restore(self):
        self.recover(quiet=True)


def sync_copy(source, work):
    """Brings the copy's sources up to the tree's (tracked and new files), keeping the times
    of unchanged files so the copy's build stays incremental."""
    src = work / "src"
    listed = subprocess.run(
        ["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=source, capture_output=True, check=True
    ).stdout.decode().split("\0")
    wanted = set()
    for rel in filter(None, listed):
        origin = source / rel
        if not origin.is_file():
            continue
        wanted.add(rel)
        target = src / rel
        if target.exists():
            a, b = origin.stat(), target.stat()
            if a.st_size == b.st_size and int(a.st_mtime) == int(b.st_mtime):
                continue
            if origin.read_bytes() == target.read_bytes():
                continue
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(origin, target)
    for path in list(src.rglob("*")):
        if path.is_file() and str(path.relative_to(src)) not in wanted:
            path.unlink()
    return src


def configure(tree, build_dir):
    if (build_dir / "CMakeCache.txt").exists():
        return
    status, out = run(
        ["cmake", "-S", str(tree), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release", "-DHD_TESTS=ON", "-DHD_BENCH=OFF"]
    )
    if status != 0:
        sys.exit(out + "\nmutate: cmake failed")


def judge(tree, mutant, targets, jobs, timeout):
    """Builds and tests one mutant: 'caught', 'survived' or 'uncompilable'."""
    if not tree.apply(mutant):
        return "stale", ""
    try:
        status, out = build(tree.build_dir, targets, jobs)
        if status != 0:
            # A test executable that dies while listing its cases (gtest_discover_tests runs it
            # after linking) compiled: the fault was seen.
            if "Error running test executable" in out:
                return "caught", "crashed listing its cases"
            return "uncompilable", ""
        status, out = run_tests(tree.build_dir, targets, timeout)
        if status is None:
            return "caught", "time limit"
        if status != 0:
            failed = re.findall(r"\d+ - (\S+) \(", out)
            return "caught", failed[0] if failed else "failed"
        return "survived", ""
    finally:
        tree.restore()


def sweep_folder(tree, folder, args, results, only=None):
    """Tries mutants of one folder until args.count compiled (or the candidates ran out),
    adding each result to results as it comes."""
    if only is None:
        order = choose_order(folder_mutants(tree.root, folder), args.seed, folder)
    else:
        order = only
    all_targets = sorted({t for m in order for t in tests_for(folder, m["file"])} | set(TESTS[folder]))
    print(f"== {folder}: {len(order)} candidates; tests {' '.join(all_targets)}", flush=True)
    status, out = build(tree.build_dir, all_targets, args.jobs)
    if status != 0:
        sys.exit(out + f"\nmutate: {folder}'s tests do not build unchanged")
    started = time.monotonic()
    status, out = run_tests(tree.build_dir, all_targets, 900)
    baseline = time.monotonic() - started
    if status != 0:
        sys.exit(out + f"\nmutate: {folder}'s tests fail unchanged")
    limit = args.timeout or max(60, 3 * baseline + 20)
    print(f"   unchanged tests pass in {baseline:.0f} s; limit per mutant {limit:.0f} s", flush=True)
    for mutant in order:
        if only is None and sum(r["result"] != "uncompilable" for r in results) >= args.count:
            break
        if only is None and len(results) >= args.count * 4:
            break
        targets = tests_for(folder, mutant["file"])
        t0 = time.monotonic()
        result, detail = judge(tree, mutant, targets, args.jobs, limit)
        if result == "stale":
            print(f"   skipped {mutant['file']}:{mutant['line']}: the line changed since", flush=True)
            continue
        entry = dict(mutant, result=result, detail=detail)
        results.append(entry)
        print(
            f"   {result:12} {mutant['file']}:{mutant['line']} [{mutant['kind']}] "
            f"{time.monotonic() - t0:.0f} s {detail}",
            flush=True,
        )
    # The build folder back to the unchanged code.
    build(tree.build_dir, all_targets, args.jobs)


def summary(folder, results):
    tried = sum(r["result"] != "uncompilable" for r in results)
    caught = sum(r["result"] == "caught" for r in results)
    uncompilable = sum(r["result"] == "uncompilable" for r in results)
    return {"folder": folder, "tried": tried, "caught": caught, "uncompilable": uncompilable}


def print_report(report):
    print("\nFaults that went through:")
    for folder, results in report["folders"].items():
        for r in results:
            if r["result"] == "survived":
                print(f"{r['file']}:{r['line']} [{r['kind']}]")
                print(f"    - {r['original'].strip()}")
                print(f"    + {r['mutant'].strip()}")
    print(f"\n{'folder':20} {'tried':>6} {'caught':>7} {'uncompilable':>13}")
    for folder, results in report["folders"].items():
        s = summary(folder, results)
        print(f"{folder:20} {s['tried']:6} {s['caught']:7} {s['uncompilable']:13}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folders", nargs="*", help="folders such as runtime/values or game, or all")
    parser.add_argument("--count", type=int, default=15, help="compiling mutants per folder (15)")
    parser.add_argument("--seed", type=int, default=1, help="the seed that picks the mutants (1)")
    parser.add_argument("--timeout", type=float, help="seconds per mutant's tests (3 x unchanged + 20)")
    parser.add_argument("--jobs", type=int, default=2, help="build jobs (2)")
    parser.add_argument("--in-place", action="store_true", help="change this tree and its build folder")
    parser.add_argument("--build-dir", help="with --in-place: the build folder (build)")
    parser.add_argument("--copy", help="the copy's folder (default /tmp/hd-mutate-<user>)")
    parser.add_argument("--report", help="write the results as JSON to this file")
    parser.add_argument("--recheck", help="run again only the mutants this JSON report let through")
    parser.add_argument("--list", action="store_true", help="only count the candidates per kind")
    args = parser.parse_args()

    source = Path(__file__).resolve().parent.parent
    previous = json.loads(Path(args.recheck).read_text()) if args.recheck else None
    folders = list(previous["folders"]) if previous else args.folders
    if folders == ["all"]:
        folders = FOLDERS
    if not folders:
        parser.error("name a folder, all, or --recheck")
    for folder in folders:
        if folder not in TESTS:
            parser.error(f"{folder}: no tests are mapped to it (see TESTS in {__file__})")

    if args.list:
        for folder in folders:
            found = folder_mutants(source, folder)
            kinds = {k: sum(c["kind"] == k for c in found) for k in KINDS}
            print(folder, len(found), kinds)
        return

    if args.in_place:
        tree = Tree(source, (source / (args.build_dir or "build")).resolve())
    else:
        work = Path(args.copy or f"/tmp/hd-mutate-{os.getuid()}").resolve()
        (work / "build").mkdir(parents=True, exist_ok=True)
        tree = Tree(work / "src", work / "build")
        tree.recover()
        sync_copy(source, work)
    tree.build_dir.mkdir(parents=True, exist_ok=True)
    tree.recover()
    configure(tree.root, tree.build_dir)

    def stop(signum, frame):
        raise KeyboardInterrupt

    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, stop)

    report = {"seed": args.seed, "count": args.count, "folders": {}}
    try:
        for folder in folders:
            if previous:
                old = previous["folders"][folder]
                survivors = [r for r in old if r["result"] == "survived"]
                report["folders"][folder] = [r for r in old if r["result"] != "survived"]
                if len(survivors) == 0:
                    continue
                sweep_folder(tree, folder, args, report["folders"][folder], survivors)
            else:
                report["folders"][folder] = []
                sweep_folder(tree, folder, args, report["folders"][folder])
            if args.report:
                Path(args.report).write_text(json.dumps(report, indent=1))
    except KeyboardInterrupt:
        print("\nmutate: interrupted; the changed file is put back", file=sys.stderr)
        if current_child is not None:
            os.killpg(current_child.pid, signal.SIGKILL)
        tree.restore()
        print_report(report)
        sys.exit(130)
    finally:
        tree.restore()
    print_report(report)
    if previous:
        print(f"\n{'folder':20} {'before':>14} {'after':>14}   (caught / tried)")
        for folder in folders:
            b = summary(folder, previous["folders"][folder])
            a = summary(folder, report["folders"][folder])
            print(f"{folder:20} {b['caught']:6} / {b['tried']:<6} {a['caught']:6} / {a['tried']:<6}")


if __name__ == "__main__":
    main()
