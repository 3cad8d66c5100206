#!/usr/bin/env python3
"""mutate.py - puts random one-line faults into one folder of the code, one at a time, and
reports those that none of the folder's tests notice.

Each fault (a mutant) is one line changed: a comparison or arithmetic operator swapped, a
whole-number constant off by one, true for false, && for ||, a statement dropped, or a
condition negated (the branches swapped). The tool rebuilds only the test executables mapped to
the folder (below), runs their cases through ctest until the first failure, and counts the
mutant caught when a case fails (and fails again, run alone: an end-to-end case on a loaded
machine may fail once by itself), crashes or runs past the time limit. A mutant that does not
compile counts for nothing. The same seed over the same sources gives the same mutants, so a
second run after new tests shows what they caught.

The faults go into a copy of the tree (by default, kept between runs so rebuilds stay
incremental) or, with --in-place, into the tree itself. Either way the file is put back after
each mutant, on Ctrl+C and on any error; a file a killed run left changed is put back from the
journal at the next start.

    tools/mutate.py runtime/values --count 15 --seed 1
    tools/mutate.py all --count 15 --seed 1 --report /tmp/before.json
    tools/mutate.py --recheck /tmp/before.json --report /tmp/after.json

The Windows files (every name_win32.cpp and runtime/win32/) are a row of their own,
"windows", judged as the Wine stage judges them (tools/test-wine.sh): the Windows build
(tools/build-windows.sh --tests) in a build folder of the tool's own, the mapped test .exe files
run by ctest under Wine (one Wine process per executable, in a private Wine prefix whose Wine
server stays up between them), and, for a file nothing else reaches, the Linux build's
end-to-end cases of tools/wine-e2e-tests started against the .exe.

    tools/mutate.py windows --count 10 --seed 1

A developer tool: not a stage of tools/test.sh.
"""

import argparse
import base64
import fcntl
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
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
    "windows",
]

# The row of the Windows files: not a folder but these files of every folder.
WINDOWS = "windows"
WINDOWS_FILES = ["runtime/*/*_win32.cpp", "runtime/win32/*.cpp"]

# Folder (or single file, which wins over its folder) -> the test executables that judge its
# mutants. Short unit tests where the folder has them; an end-to-end test only where a file is
# reached by nothing else (the window's X11 and OpenGL side), and of a long one only the cases
# that reach it: "executable:Suite.Case" runs the cases whose names start with "Suite.Case".
TESTS = {
    "runtime/platform": ["platform_test", "clock_test", "font_test", "palette_test"],
    "runtime/platform/message_box.cpp": ["platform_box_e2e_test"],
    # The division watch starts with a program's first routine: the box program has one, and
    # the processor's own trap on a zero divisor is met only by the frame's errors.
    "runtime/platform/floating_point.cpp": [
        "platform_test",
        "platform_box_e2e_test",
        "frame_errors_test:RuntimeError.IntegerDivisionByZero",
    ],
    # The chain hand-off is what opens files; a FIFO reaches the open only from the game's start.
    "runtime/platform/files.cpp": [
        "platform_test",
        "chain_test",
        "chain_denied_test",  # a file the user may not read
        "bad_input_test:CommandLines/BadCommandLine.GivesAnOrdinaryBoxOrNothingAndTouchesNothingOutside/HandOffNameIsAFifo",
    ],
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
        "page_news_test",
    ],
    # The page read as cells serves the terminal and the page's screen-reader text.
    "runtime/screen/page_cells.cpp": ["page_news_test", "terminal_test"],
    "runtime/input": [
        "key_events_test",
        "key_queries_test",
        "key_flood_test",
        "key_waits_test",
        "pacing_test",
        "window_keys_test",
        "window_events_test",
    ],
    # The paste's pace: its gate alone, and the terminal's keys through it (the page's are
    # judged only in the browser's build).
    "runtime/input/paste.cpp": ["key_queries_test", "terminal_test", "terminal_pty_e2e_test"],
    "runtime/window": ["window_keys_test", "window_events_test"],
    # The scale the variable or the DPI asks for is tested beside the big screens it is for.
    "runtime/window/front_end.cpp": ["window_keys_test", "window_events_test", "big_screen_e2e_test:WindowScale"],
    # Keys held while the window loses the keyboard are seen only with another window to go to.
    "runtime/window/keys_linux.cpp": ["window_keys_test", "key_window_test", "window_focus_e2e_test"],
    # An error box of the program thread waits for the window being made, reached only from a
    # program that raises its error as it starts.
    "runtime/window/window_linux.cpp": [
        "window_test",
        "window_events_test",
        "key_window_test",
        "big_screen_e2e_test",
        "faults_e2e_test:ErrorBoxWithTheWindow",
    ],
    "runtime/window/x_events_linux.cpp": [
        "window_test",
        "window_events_test",
        "key_window_test",
        "big_screen_e2e_test",
        "window_focus_e2e_test",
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
    # Alt+Enter's way there and back is reached only from a window on a big screen.
    "runtime/window/present.cpp": ["window_test", "big_screen_e2e_test:BigScreen.AltEnter"],
    # The session's loop (drawing, sizes, stops, the end) and the boxes are reached only from
    # the game on a terminal of its own.
    "runtime/terminal": ["terminal_test", "terminal_pty_e2e_test", "terminal_e2e_test"],
    "runtime/process": [
        "chain_test",
        "chain_denied_test",
        "process_startup_test",
        "process_end_test",
        "process_housekeeping_test",
    ],
    # A start with neither display nor terminal is seen only from outside the game, and so is
    # the line the choice of front end writes for it.
    "runtime/process/startup.cpp": [
        "chain_test",
        "chain_denied_test",
        "process_startup_test",
        "process_end_test",
        "process_housekeeping_test",
        "terminal_e2e_test:GameWithoutTerminal",
    ],
    "runtime/process/front_end_choice.cpp": [
        "process_startup_test",
        "terminal_e2e_test:GameWithoutTerminal",
    ],
    "game": ["game_test"],
    # The Windows row: test executables of the Windows build, run under Wine, and "e2e:" cases
    # of tools/wine-e2e-tests (every case whose name starts with what follows), run from the
    # Linux build against the .exe. The platform's files are linked into every executable: the
    # default is the tests that reach the most of them.
    "windows": [
        "clock_test",
        "pacing_test",
        "key_waits_test",
        "text_threads_test",
        "process_end_test",
        "process_housekeeping_test",
        "chain_test",
        "frame_errors_test",
        "platform_win32_test",
    ],
    "runtime/platform/clocks_win32.cpp": ["clock_test", "pacing_test", "key_waits_test"],
    "runtime/platform/waits_win32.cpp": ["key_waits_test", "pacing_test", "text_threads_test"],
    "runtime/platform/threads_win32.cpp": [
        "text_threads_test",
        "process_housekeeping_test",
        "key_waits_test",
    ],
    "runtime/platform/thread_start_win32.cpp": [
        "text_threads_test",
        "process_housekeeping_test",
        "key_waits_test",
    ],
    "runtime/platform/end_process_win32.cpp": ["process_end_test", "process_housekeeping_test"],
    "runtime/platform/files_win32.cpp": ["platform_win32_test", "chain_test", "process_end_test"],
    "runtime/platform/floating_point_win32.cpp": ["frame_errors_test", "e2e:ErrorBoxWithTheWindow"],
    # Only the game's start reaches the question of the display; only the error program shows
    # a box; only the window asks for the held modifiers and lock keys.
    "runtime/platform/paths_win32.cpp": ["platform_win32_test", "chain_test", "e2e:GameWindow.TheIntroduction"],
    "runtime/platform/display_win32.cpp": ["e2e:GameWindow.TheIntroduction"],
    "runtime/platform/message_box_win32.cpp": ["e2e:ErrorBoxWithTheWindow"],
    "runtime/platform/keyboard_state_win32.cpp": ["keys_win32_test", "e2e:"],
    "runtime/process/front_end_choice_win32.cpp": ["e2e:GameWindow"],
    # The Windows window: its key and size logic fed synthetic messages, and the window itself.
    "runtime/win32/keys.cpp": ["keys_win32_test", "e2e:"],
    "runtime/win32/lock_keys.cpp": ["keys_win32_test", "e2e:"],
    "runtime/win32/screen_size.cpp": ["keys_win32_test", "e2e:"],
    "runtime/win32/window.cpp": ["keys_win32_test", "e2e:"],
}

# The programs a test executable starts: rebuilt with it, or the test would judge the old code.
PROGRAMS = {
    "platform_box_e2e_test": ["platform_box_program"],
    "process_startup_test": ["process_cwd_program"],
    "key_window_test": ["input_echo"],
    "window_test": ["window_program"],
    "window_events_test": ["loop_turns"],
    "big_screen_e2e_test": ["hallway-dash", "clamp_manager"],
    "bad_input_test": ["hallway-dash"],
    "terminal_e2e_test": ["hallway-dash", "fault_error_window"],
    "terminal_pty_e2e_test": ["hallway-dash", "input_echo"],
    "window_focus_e2e_test": ["hallway-dash"],
    "faults_e2e_test": ["hallway-dash", "fault_error_window"],
}

# The Linux build's end-to-end tests that start the Windows programs under Wine, and the
# programs they start there (through scripts that give each a fresh Wine server).
WINE_E2E_TESTS = ["game_e2e_test", "faults_e2e_test", "big_screen_e2e_test", "window_focus_e2e_test"]
WINE_E2E_PROGRAMS = {"hallway-dash": "hallway-dash.exe", "fault_error_window": "tests/fault_error_window.exe"}
# The Wine prefix is made without a display, and may fetch no installers (Mono, Gecko).
WINE_ENV = {"WINEDEBUG": "-all", "WINEARCH": "win64", "WINEDLLOVERRIDES": "mscoree,mshtml="}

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
run_lock = None  # the open lock file of this run's build folder, held until the process ends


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


def folder_files(tree, folder):
    """The folder's .cpp files the faults go into, in a fixed order."""
    if folder == WINDOWS:
        return sorted({p for pattern in WINDOWS_FILES for p in tree.glob(pattern)})
    # A Windows file (name_win32.cpp) is not compiled by the Linux build: it is judged in the
    # Windows row. A browser file (name_web.cpp) is not compiled by either.
    return [p for p in sorted((tree / folder).glob("*.cpp")) if not p.stem.endswith(("_win32", "_web"))]


def folder_mutants(tree, folder):
    """Every candidate mutant of the folder's .cpp files, in a fixed order."""
    result = []
    for path in folder_files(tree, folder):
        rel = str(path.relative_to(tree))
        if rel in SKIP_FILES:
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
    time ran out and the whole group was killed. The output goes through a file, not a pipe:
    a process the command leaves running (Wine's services) would hold a pipe open."""
    global current_child
    with tempfile.TemporaryFile() as output:
        current_child = subprocess.Popen(cmd, cwd=cwd, stdout=output, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            current_child.wait(timeout=timeout)
            status = current_child.returncode
        except subprocess.TimeoutExpired:
            os.killpg(current_child.pid, signal.SIGKILL)
            current_child.wait()
            status = None
        finally:
            current_child = None
        output.seek(0)
        return status, output.read().decode(errors="replace")


def ctest_escape(name):
    """name as a ctest regular expression that matches it literally."""
    return re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", name)


def failed_cases(out):
    """The ctest names of the failed tests in ctest's summary."""
    return re.findall(r"^\s*\d+ - (\S+)", out, re.M)


def executables(targets):
    """The test executables of a list of TESTS entries ("name" or "name:cases")."""
    return sorted({t.split(":")[0] for t in targets})


def build(build_dir, targets, jobs):
    cmd = ["cmake", "--build", str(build_dir), f"-j{jobs}"]
    names = executables(targets)
    for t in names + [p for t in names for p in PROGRAMS.get(t, [])]:
        cmd += ["--target", t]
    return run(cmd)


def run_tests(build_dir, targets, timeout, jobs):
    """Every case of the executables named alone, then the cases named "name:cases" (ctest
    names starting with the cases), jobs at a time (each case is a process of its own, as in
    tools/test.sh), until the first failure."""
    started = time.monotonic()
    whole = [t for t in targets if ":" not in t]
    cases = [ctest_escape(t.split(":", 1)[1]) for t in targets if ":" in t and t.split(":")[0] not in whole]
    runs = []
    if whole:
        runs.append(["-L", "^(" + "|".join(whole) + ")$"])
    if cases:
        runs.append(["-R", "^(" + "|".join(cases) + ")"])
    status, out = 0, ""
    for selection in runs:
        left = timeout - (time.monotonic() - started)
        if left <= 0:
            return None, out
        cmd = ["ctest", "--test-dir", str(build_dir)] + selection + ["-E", EXCLUDE, "--stop-on-failure"]
        cmd += [f"-j{jobs}", "--timeout", str(int(left)), "--output-on-failure"]
        status, more = run(cmd, timeout=left)
        out += more
        if status != 0:
            return status, out
    return status, out


def run_case(build_dir, name, timeout, env, drop=()):
    """Runs the one ctest case name (a parameterised one's name goes on with a blank and its
    parameter) in build_dir with env, less the variables of drop; its status, None past the
    timeout."""
    cmd = ["ctest", "--test-dir", str(build_dir), "-R", "^" + ctest_escape(name) + "( |$)"]
    return run_env(cmd + ["--timeout", str(int(timeout))], env, timeout, drop)[0]


class LinuxRow:
    """A Linux folder's judge: the Linux build and its tests."""

    def __init__(self, tree, jobs):
        self.tree, self.jobs = tree, jobs

    def prepare(self, targets):
        return build(self.tree.build_dir, targets, self.jobs)

    def build(self, targets):
        return build(self.tree.build_dir, targets, self.jobs)

    def test(self, targets, timeout):
        return run_tests(self.tree.build_dir, targets, timeout, self.jobs)

    def rerun(self, name, timeout):
        """Runs the one ctest case name again; its status."""
        return run_case(self.tree.build_dir, name, timeout, {})

    def finish(self):
        pass


def run_env(cmd, env, timeout=None, drop=()):
    """run() with these variables added and those of drop taken away."""
    return run(["env"] + [f"-u{name}" for name in drop] + [f"{k}={v}" for k, v in env.items()] + cmd, timeout)


class WindowsRow:
    """The Windows row's judge: the Windows build in a folder of its own, its test .exe files
    under Wine in a private prefix, and the Wine end-to-end cases from the Linux build."""

    def __init__(self, tree, build_dir, jobs):
        self.tree, self.build_dir, self.jobs = tree, build_dir, jobs
        self.wine = build_dir / "wine"
        self.env = dict(WINE_ENV, WINEPREFIX=str(self.wine / "prefix"))
        self.cases = [c for c in (tree.root / "tools/wine-e2e-tests").read_text().split("\n") if c]

    def split(self, targets):
        """(test executables, end-to-end case patterns) of a list of TESTS."""
        exes = [t for t in targets if not t.startswith("e2e:")]
        chosen = []
        for t in targets:
            if t.startswith("e2e:"):
                chosen += [c for c in self.cases if c.replace("\\", "").startswith(t[4:]) and c not in chosen]
        return exes, chosen

    def prepare(self, targets):
        """The Windows build as the Wine stage makes it, the Linux end-to-end tests, and the
        Wine prefix (kept between runs) with its server up."""
        # tools/build-windows.sh builds with nproc jobs; nproc answers OMP_NUM_THREADS.
        env = {"HD_WINDOWS_BUILD": str(self.build_dir), "OMP_NUM_THREADS": str(self.jobs)}
        status, out = run_env([str(self.tree.root / "tools/build-windows.sh"), "--tests"], env)
        if status != 0:
            return status, out
        if self.split(targets)[1]:
            status, out = build(self.tree.build_dir, WINE_E2E_TESTS, self.jobs)
            if status != 0:
                return status, out
        programs = self.wine / "programs"
        programs.mkdir(parents=True, exist_ok=True)
        # Each end-to-end case starts its own X server, which a Wine server kept from the case
        # before would not speak to: every program starts under a fresh Wine server.
        for name, exe in WINE_E2E_PROGRAMS.items():
            script = programs / name
            script.write_text(
                f"#!/bin/sh\nwineserver -k 2> /dev/null\nwineserver -w\n"
                f'exec wine "{self.build_dir / exe}" "$@"\n'
            )
            script.chmod(0o755)
        prefix = self.wine / "prefix"
        if not (prefix / "system.reg").exists():
            prefix.mkdir(parents=True, exist_ok=True)
        self.server_up()
        return 0, ""

    def server_up(self):
        """One Wine server for the test processes, so each starts in a fraction of a second
        (a server already up answers with status 2: nothing to do). The server outlives the
        command that starts it, so it is given no pipe whose end would be waited for."""
        env = dict({k: v for k, v in os.environ.items() if k != "DISPLAY"}, **self.env)
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        if subprocess.run(["wineserver", "-p"], env=env, **quiet).returncode == 0:
            # Wine's services start with the first program and outlive it, holding its output
            # open: ctest would wait for that end for ever. wineboot starts them here instead.
            subprocess.run(["wineboot"], env=env, **quiet)

    def finish(self):
        run_env(["wineserver", "-k"], self.env)

    def rerun(self, name, timeout):
        if "." not in name:  # a test executable of the Windows build, run whole
            self.server_up()
            return run_case(self.build_dir, name, timeout, self.env, drop=["DISPLAY"])
        return run_case(self.tree.build_dir, name, timeout, self.e2e_env())

    def e2e_env(self):
        # The programs' first windows wait for a fresh Wine server and Wine's libraries.
        return dict(
            self.env,
            HD_GAME=self.wine / "programs/hallway-dash",
            HD_PROGRAMS=self.wine / "programs",
            HD_START_ALLOWANCE_MS=60000,
        )

    def build(self, targets):
        exes, cases = self.split(targets)
        if cases:
            exes = exes + list(WINE_E2E_PROGRAMS)
        return build(self.build_dir, exes, self.jobs)

    def test(self, targets, timeout):
        exes, cases = self.split(targets)
        started = time.monotonic()
        out = ""
        if exes:
            self.server_up()
            labels = "^(" + "|".join(exes) + ")$"
            cmd = ["ctest", "--test-dir", str(self.build_dir), "-L", labels, "--stop-on-failure"]
            cmd += [f"-j{self.jobs}", "--timeout", str(int(timeout)), "--output-on-failure"]
            status, out = run_env(cmd, self.env, timeout, drop=["DISPLAY"])
            if status != 0:
                return status, out
        if cases:
            left = timeout - (time.monotonic() - started)
            if left <= 0:
                return None, out
            # A parameterised case's name goes on with a blank and its parameter.
            env = self.e2e_env()
            cmd = ["ctest", "--test-dir", str(self.tree.build_dir), "-R", "^(" + "|".join(cases) + ")( |$)"]
            cmd += ["--stop-on-failure", "--timeout", str(int(left)), "--output-on-failure"]
            status, more = run_env(cmd, env, left)
            out += more
            if status != 0:
                return status, out
        return 0, out


class Tree:
    """The tree the faults go into, with the journal that makes every change undoable."""

    def __init__(self, root, build_dir, windows_build_dir):
        self.root = root
        self.build_dir = build_dir
        self.windows_build_dir = windows_build_dir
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
        if not path.is_file():
            return False  # the file is gone since (split or renamed): the mutant is stale
        content = path.read_bytes()
        self.journal.write_text(json.dumps({"file": mutant["file"], "content": base64.b64encode(content).decode()}))
        lines = content.decode().split("\n")
        if len(lines) < mutant["line"] or lines[mutant["line"] - 1] != mutant["original"]:
            self.journal.unlink()
            return False
        lines[mutant["line"] - 1] = mutant["mutant"]
        path.write_text("\n".join(lines))
        return True

    def restore(self):
        self.recover(quiet=True)


def sync_copy(source, work):
    """Brings the copy's sources up to the tree's (tracked and new files), keeping the times
    of unchanged files so the copy's build stays incremental; a changed file gets the time of
    the copy, so the build always redoes it."""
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
        # A fresh time, not the tree's: a file edited and put back keeps an old time that the
        # copy's build would take for up to date.
        shutil.copy(origin, target)
    for path in list(src.rglob("*")):
        if path.is_file() and str(path.relative_to(src)) not in wanted:
            path.unlink()
    return src


def configure(tree, build_dir):
    """Configures the build, also an existing one: the test folder's list of files is read at
    configure time, and a test file new since the last run must become a target."""
    status, out = run(
        ["cmake", "-S", str(tree), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release", "-DHD_TESTS=ON", "-DHD_BENCH=OFF"]
    )
    if status != 0:
        sys.exit(out + "\nmutate: cmake failed")


def judge(tree, row, mutant, targets, timeout):
    """Builds and tests one mutant: 'caught', 'survived' or 'uncompilable'."""
    if not tree.apply(mutant):
        return "stale", ""
    try:
        status, out = row.build(targets)
        if status != 0:
            # A test executable that dies while listing its cases (gtest_discover_tests runs it
            # after linking) compiled: the fault was seen.
            if "Error running test executable" in out:
                return "caught", "crashed listing its cases"
            return "uncompilable", ""
        status, out = row.test(targets, timeout)
        if status is None:
            return "caught", "time limit"
        if status != 0:
            failed = failed_cases(out)
            if not failed:
                return "caught", "failed"
            # An end-to-end case on a loaded machine may fail once by itself: the mutant is
            # caught when its first failing case fails again.
            if row.rerun(failed[0], timeout) == 0:
                return "survived", f"{failed[0]} failed once, then passed"
            return "caught", failed[0]
        return "survived", ""
    finally:
        tree.restore()


def sweep_folder(tree, folder, args, results, only=None):
    """Tries mutants of one folder until args.count compiled (or the candidates ran out),
    adding each result to results as it comes."""
    if folder == WINDOWS:
        row = WindowsRow(tree, tree.windows_build_dir, args.jobs)
    else:
        row = LinuxRow(tree, args.jobs)
    try:
        sweep_row(tree, row, folder, args, results, only)
    finally:
        row.finish()


def sweep_row(tree, row, folder, args, results, only):
    if only is None:
        order = choose_order(folder_mutants(tree.root, folder), args.seed, folder)
    else:
        order = only
    all_targets = sorted({t for m in order for t in tests_for(folder, m["file"])} | set(TESTS[folder]))
    print(f"== {folder}: {len(order)} candidates; tests {' '.join(all_targets)}", flush=True)
    status, out = row.prepare(all_targets)
    if status == 0:
        status, out = row.build(all_targets)
    if status != 0:
        sys.exit(out + f"\nmutate: {folder}'s tests do not build unchanged")
    started = time.monotonic()
    status, out = row.test(all_targets, 900)
    baseline = time.monotonic() - started
    failed = failed_cases(out) if status not in (0, None) else []
    if failed and all(row.rerun(name, 900) == 0 for name in failed):
        # As for a mutant: a case that fails once under load and then passes alone is no fault.
        print(f"   unchanged: {' '.join(failed)} failed once, then passed alone", flush=True)
        status = 0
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
        result, detail = judge(tree, row, mutant, targets, limit)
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
    row.build(all_targets)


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
                print(f"{r['file']}:{r['line']} [{r['kind']}] {r['detail']}")
                print(f"    - {r['original'].strip()}")
                print(f"    + {r['mutant'].strip()}")
    print(f"\n{'folder':20} {'tried':>6} {'caught':>7} {'uncompilable':>13}")
    for folder, results in report["folders"].items():
        s = summary(folder, results)
        print(f"{folder:20} {s['tried']:6} {s['caught']:7} {s['uncompilable']:13}")


def lock_run(build_dir):
    """Takes the build folder for this run, for as long as the process lives: a second run in
    the same copy would put its journal's file back under the first one's mutant."""
    global run_lock
    build_dir.mkdir(parents=True, exist_ok=True)
    run_lock = open(build_dir / ".mutate-lock", "w")
    try:
        fcntl.flock(run_lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        sys.exit(f"mutate: another run is using {build_dir}; give this one its own --copy")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folders", nargs="*", help="folders such as runtime/values or game, or all")
    parser.add_argument("--count", type=int, default=15, help="compiling mutants per folder (15)")
    parser.add_argument("--seed", type=int, default=1, help="the seed that picks the mutants (1)")
    parser.add_argument("--timeout", type=float, help="seconds per mutant's tests (3 x unchanged + 20)")
    parser.add_argument("--jobs", type=int, default=2, help="build jobs, and test cases at a time (2)")
    parser.add_argument("--in-place", action="store_true", help="change this tree and its build folder")
    parser.add_argument(
        "--build-dir", help="with --in-place: the build folder (build; the Windows row's: build-mutate-win)"
    )
    parser.add_argument("--copy", help="the copy's folder (default /tmp/hd-mutate-<user>)")
    parser.add_argument("--report", help="write the results as JSON to this file")
    parser.add_argument("--recheck", help="run again only the mutants this JSON report let through")
    parser.add_argument("--list", action="store_true", help="only count the candidates per kind")
    parser.add_argument("--skip", help="a ctest regular expression of cases to leave out too (a case failing unchanged)")
    args = parser.parse_args()
    if args.skip:
        global EXCLUDE
        EXCLUDE += "|" + args.skip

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
        build_dir = (source / (args.build_dir or "build")).resolve()
        lock_run(build_dir)
        tree = Tree(source, build_dir, build_dir.with_name(build_dir.name + "-mutate-win"))
    else:
        work = Path(args.copy or f"/tmp/hd-mutate-{os.getuid()}").resolve()
        (work / "build").mkdir(parents=True, exist_ok=True)
        lock_run(work / "build")
        tree = Tree(work / "src", work / "build", work / "build-win")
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
