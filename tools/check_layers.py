#!/usr/bin/env python3
"""Prints the include graph between the runtime's folders and fails when it has a cycle.

Every folder of runtime/ (and game/) is a node; an edge a -> b means a file in a includes a
header of b. The folders must form layers: no cycle, and the operating-system layer
(runtime/platform) includes nothing of the project. Prints each folder's layer (0 for
folders that include no other) and its edges.

Usage: check_layers.py [ROOT]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"(runtime/[a-z_]+|game)/', re.M)
BOTTOM = "runtime/platform"


def folders(root):
    """The folders whose includes are checked, as paths relative to root."""
    runtime = os.path.join(root, "runtime")
    names = sorted(d for d in os.listdir(runtime) if os.path.isdir(os.path.join(runtime, d)))
    return ["runtime/" + d for d in names] + ["game"]


def graph(root):
    """Maps each folder to the set of other folders its files include."""
    edges = {}
    for folder in folders(root):
        targets = set()
        path = os.path.join(root, folder)
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8") as f:
                targets.update(INCLUDE.findall(f.read()))
        targets.discard(folder)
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
    """Each folder's layer: one above the highest folder it includes."""
    level = {}

    def of(node):
        if node not in level:
            level[node] = 1 + max((of(n) for n in edges.get(node, ())), default=-1)
        return level[node]

    for node in edges:
        of(node)
    return level


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    edges = graph(root)
    failed = False
    cycle = find_cycle(edges)
    if cycle:
        print("include cycle between folders: " + " -> ".join(cycle))
        failed = True
    if edges.get(BOTTOM):
        print(BOTTOM + " includes " + ", ".join(sorted(edges[BOTTOM])) + " (it must include none)")
        failed = True
    if failed:
        return 1
    level = layers(edges)
    for node in sorted(edges, key=lambda n: (level[n], n)):
        below = ", ".join(sorted(edges[node], key=lambda n: (-level[n], n))) or "-"
        print(f"{level[node]}  {node:18} -> {below}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
