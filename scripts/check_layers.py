#!/usr/bin/env python3
"""Checks the layering of src/: reads every #include "dir/file.h" line under src/ and
fails when a folder includes a folder of a higher layer, or when folders of one layer
include each other in a circle.

The layers come from the layout table in README.md: each row whose first cell names a
layer number and whose second cell lists `src/DIR/` folders. Lower numbers are lower
layers; a folder may include its own layer and the layers below it, and a folder whose
last cell says "none" includes no other folder.

Usage: check_layers.py [REPO]   (default: the repository this script lives in)
"""
import re
import sys
from pathlib import Path

# Includes known to break the layering (none today). No new entry belongs here: an
# include that breaks the layering is a fault to mend by moving the code to its layer.
KNOWN = set()


def read_layers(readme):
    """Layer number of each folder, and the folders whose "may use" cell says "none"
    (they include no other folder)."""
    layers = {}
    alone = set()
    for line in readme.read_text(encoding="utf-8").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not cells[0].isdigit():
            continue
        for folder in re.findall(r"`src/([a-z_0-9]+)/`", cells[1]):
            layers[folder] = int(cells[0])
            if cells[-1] == "none":
                alone.add(folder)
    return layers, alone


def read_includes(src):
    """(file, line number, included folder, included path) for every project include."""
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = re.match(r'\s*#\s*include\s+"([a-z_0-9]+)/([^"]+)"', line)
            if m:
                found.append((path.relative_to(src.parent).as_posix(), number, m.group(1), m.group(1) + "/" + m.group(2)))
    return found


def find_cycle(graph):
    """A circle of folders in graph (folder -> set of folders), or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def main():
    repo = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    src = repo / "src"
    layers, alone = read_layers(repo / "README.md")
    faults = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in layers:
            faults.append(f"src/{folder}/ has no layer in the README's layout table")
    graph = {}
    for file, number, target, included in read_includes(src):
        folder = file.split("/")[1]
        if target == folder or folder not in layers:
            continue
        if target not in layers:
            faults.append(f"{file}:{number}: includes {included}, which is in no layer")
            continue
        if (file, included) in KNOWN:
            continue
        if folder in alone:
            faults.append(f"{file}:{number}: includes {included}, but {folder}/ uses no other folder")
        if layers[target] > layers[folder]:
            faults.append(f"{file}:{number}: includes {included}: layer {layers[target]} "
                          f"({target}/) is above layer {layers[folder]} ({folder}/)")
        graph.setdefault(folder, set()).add(target)
    while True:
        cycle = find_cycle(graph)
        if not cycle:
            break
        faults.append("folders include each other in a circle: " + " -> ".join(cycle))
        graph[cycle[-2]].discard(cycle[-1])  # report every circle once
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"layers ok: {len(folders)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
