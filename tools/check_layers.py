#!/usr/bin/env python3
"""Checks the includes between the runtime's folders against the table of allowed edges.

Every folder of runtime/ (and game/) is a node; an edge a -> b means a file in a includes a
header of b, whether written from the project's root ("runtime/screen/screen.h") or relative
to the including file ("../screen/screen.h"). ALLOWED below is the one table of which folder
may include which: a folder missing from it, an include it does not allow, or a table that is
not layered (a cycle) fails the check. The libraries in CMakeLists.txt (hd_layer lines) must
link the same folders the table allows, so that the build refuses what this script refuses.
Prints each folder's layer and the edges its files use.

Usage: check_layers.py [ROOT]
"""
import os
import re
import sys

# Which folders each folder may include, directly. A new front end is a folder with the
# window's edges; start-up (runtime/process) gains an edge to it.
ALLOWED = {
    "runtime/platform": set(),
    "runtime/frame": {"runtime/platform"},
    "runtime/values": {"runtime/frame", "runtime/platform"},
    "runtime/screen": {"runtime/values", "runtime/frame", "runtime/platform"},
    "runtime/input": {"runtime/values", "runtime/frame", "runtime/platform"},
    "runtime/window": {"runtime/screen", "runtime/input", "runtime/values", "runtime/frame",
                       "runtime/platform"},
    "runtime/terminal": {"runtime/screen", "runtime/input", "runtime/values", "runtime/frame",
                         "runtime/platform"},
    # Windows' own window, above the window folder whose shared presentation it fills in.
    "runtime/win32": {"runtime/window", "runtime/screen", "runtime/input", "runtime/values",
                      "runtime/frame", "runtime/platform"},
    # The browser's page, above the window folder whose characters, close and Pause it reuses.
    "runtime/web": {"runtime/window", "runtime/screen", "runtime/input", "runtime/values",
                    "runtime/frame", "runtime/platform"},
    "runtime/process": {"runtime/web", "runtime/win32", "runtime/window", "runtime/terminal", "runtime/screen",
                        "runtime/input", "runtime/values", "runtime/frame", "runtime/platform"},
    "game": {"runtime/process", "runtime/screen", "runtime/input", "runtime/values",
             "runtime/frame", "runtime/platform"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+["<]([^">]+)[">]', re.M)
LAYER = re.compile(r'^\s*hd_layer\(\s*([a-z0-9_]+)((?:\s+[a-z0-9_]+)*)\s*\)', re.M)


def folders(root):
    """The folders whose includes are checked, as paths relative to root."""
    runtime = os.path.join(root, "runtime")
    names = sorted(d for d in os.listdir(runtime) if os.path.isdir(os.path.join(runtime, d)))
    return ["runtime/" + d for d in names] + ["game"]


def folder_of(root, including_dir, name, known):
    """The project folder a header name lands in, or None for a header not of the project.

    A quoted name is looked up beside the including file first, as the compiler does, then
    from the root; either way the folder is the one the file really lies in."""
    candidates = [os.path.join(including_dir, name), os.path.join(root, name)]
    for path in candidates:
        if os.path.isfile(path):
            rel = os.path.relpath(os.path.realpath(path), os.path.realpath(root))
            parts = rel.split(os.sep)
            for depth in (2, 1):
                folder = "/".join(parts[:depth])
                if len(parts) > depth and folder in known:
                    return folder
            return None
    # A header that does not exist yet still names its folder when written from the root.
    parts = os.path.normpath(name).split(os.sep)
    for depth in (2, 1):
        folder = "/".join(parts[:depth])
        if len(parts) > depth and folder in known:
            return folder
    return None


def graph(root):
    """Maps each folder to {included folder: first file including it}."""
    known = set(folders(root))
    edges = {}
    for folder in sorted(known):
        targets = {}
        path = os.path.join(root, folder)
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8") as f:
                for header in INCLUDE.findall(f.read()):
                    target = folder_of(root, path, header, known)
                    if target is not None and target != folder:
                        targets.setdefault(target, f"{folder}/{name}: {header}")
        edges[folder] = targets
    return edges


def find_cycle(edges):
    """One cycle as a list of folders, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if state.get(nxt) is None:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if state.get(node) is None:
            found = visit(node)
            if found:
                return found
    return None


def layers(edges):
    """Each folder's layer: one above the highest folder it may include."""
    level = {}

    def of(node):
        if node not in level:
            level[node] = 1 + max((of(n) for n in edges.get(node, ())), default=-1)
        return level[node]

    for node in edges:
        of(node)
    return level


def cmake_layers(root):
    """The hd_layer lines of CMakeLists.txt as {folder: [set of folders it links, ...]}, one set
    per line: a folder built differently per operating system (start-up, which links the
    terminal on Linux and the Win32 window on Windows) has a line for each."""
    path = os.path.join(root, "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    built = {}
    for m in LAYER.finditer(text):
        built.setdefault("runtime/" + m.group(1), []).append(
            {"runtime/" + d for d in m.group(2).split()})
    return built


def problems(root):
    """Every way the tree breaks the table, one line each."""
    found = []
    cycle = find_cycle(ALLOWED)
    if cycle:
        found.append("the table of allowed edges has a cycle: " + " -> ".join(cycle))
    edges = graph(root)
    for folder in sorted(edges):
        if folder not in ALLOWED:
            found.append(f"{folder} is not in the table of allowed edges (tools/check_layers.py)")
            continue
        for target, where in sorted(edges[folder].items()):
            if target not in ALLOWED[folder]:
                found.append(f"{folder} may not include {target} ({where})")
    built = cmake_layers(root)
    # Each line links only what the table allows, and the lines together link all of it.
    for folder in sorted(f for f in ALLOWED if f.startswith("runtime/")):
        lines = built.get(folder, [set()])
        allowed = ALLOWED[folder]
        if any(not line <= allowed for line in lines) or set().union(*lines) != allowed:
            linked = " / ".join(", ".join(sorted(line)) or "-" for line in lines)
            found.append(f"CMakeLists.txt: hd_layer({folder}) links {linked}, "
                         f"the table allows {', '.join(sorted(ALLOWED[folder])) or '-'}")
    return found, edges


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found, edges = problems(root)
    for line in found:
        print(line)
    if found:
        return 1
    level = layers(ALLOWED)
    for node in sorted(edges, key=lambda n: (level[n], n)):
        below = ", ".join(sorted(edges[node], key=lambda n: (-level[n], n))) or "-"
        print(f"{level[node]}  {node:18} -> {below}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
