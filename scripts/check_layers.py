#!/usr/bin/env python3
"""Checks the layering of src/ and tools/.

Includes: reads every #include "dir/file.h" line under src/ and fails when a folder
includes a folder of a higher layer, or when folders of one layer include each other in
a circle; every #include "dir/file.h" under tools/TOOL/ must be one the tool may use.

The layers come from the layout table in README.md: each row whose first cell names a
layer number and whose second cell lists `src/DIR/` folders. Lower numbers are lower
layers; a folder may include its own layer and the layers below it, and a folder whose
last cell says "none" includes no other folder. What a tool may use comes from the
tools table: each row whose second cell names `tools/TOOL/` lists in its last cell whole
folders (`src/DIR/`) and single headers (`DIR/FILE.h`).

State: a folder's state is declared in its own `src/DIR/state.h`, which only the files of
that folder and the tests of that folder (`tests/DIR/`) include; everybody else reads and
changes that state through the folder's functions.

With --build DIR (a configured and built tree), it also checks:
  - the link graph: the CMake targets' link dependencies (with those that come along),
    read through CMake's file API from a fresh configure of the repository. Each folder
    is one library; it links only libraries whose folders it may use, and exactly the
    folders its includes reach (no link its code does not use, no include whose code it
    does not link). A test program links its folder's library and, beyond it, only
    libraries of folders its files include, up to its folder's layer; a tool links only
    libraries of the folders it may use.
  - the symbols of each built tool: none of them is defined by the code a tool must not
    carry (TOOL_NEVER), compared with nm against the objects in DIR.

Usage: check_layers.py [REPO] [--build DIR]
       (default REPO: the repository this script lives in)
"""
import json
import os
import re
import subprocess
import sys
import tempfile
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


def read_tools(readme):
    """Of each tool: the folders it may use whole, and the single headers it may use."""
    tools = {}
    for line in readme.read_text(encoding="utf-8").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3:
            continue
        m = re.fullmatch(r"`tools/([a-z_0-9]+)/`", cells[1])
        if not m:
            continue
        folders = set(re.findall(r"`src/([a-z_0-9]+)/`", cells[-1]))
        headers = set(re.findall(r"`([a-z_0-9]+/[a-z_0-9]+\.h)`", cells[-1]))
        tools[m.group(1)] = (folders, headers)
    return tools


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


def check_private_state(repo, faults):
    """Only the owner folder and its tests include a folder's state.h."""
    for top in ("src", "tools", "tests", "fuzz", "bench"):
        base = repo / top
        if not base.is_dir():
            continue
        for file, number, target, included in read_includes(base):
            if included != target + "/state.h":
                continue
            parts = file.split("/")
            if top in ("src", "tests") and len(parts) > 2 and parts[1] == target:
                continue
            faults.append(f"{file}:{number}: includes {included}, the state of src/{target}/, "
                          f"which only that folder and its tests may include")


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


# Test programs known to link above the layer they test, with the reason. No new entry
# belongs here: a test that needs a higher layer belongs to that layer's folder.
# The entry names the highest library the test links; the libraries below it come along.
KNOWN_TEST_LINKS = {
    # The reader's fixture opens scripts through the script locator (statements/), and the
    # variable store's tests use the fixture of vars/.
    "test_script": "dorvant_statements",
}

# Code no tool may carry: the terminal and the screen, the BIOS keyboard and the
# headless keys, disk images, signals and the exit path of the installer, and every
# folder of the script language and the installer. A tool that links one of these has
# reached past the codec core and the conversions it needs.
TOOL_NEVER_FILES = {"platform/terminal.cpp", "platform/terminal_dump.cpp", "platform/console.cpp",
                    "platform/bios.cpp", "platform/keys.cpp", "platform/keys_term.cpp",
                    "platform/images.cpp", "platform/signals.cpp"}
TOOL_NEVER_FOLDERS = {"base", "screen", "drives", "script", "vars", "statements", "builtins",
                      "engine", "sysfiles", "app"}


def check_tool_includes(repo, tools, faults):
    tool_dirs = sorted(p for p in (repo / "tools").iterdir() if p.is_dir()) if (repo / "tools").is_dir() else []
    for tool_dir in tool_dirs:
        tool = tool_dir.name
        if tool not in tools:
            faults.append(f"tools/{tool}/ has no row in the README's tools table")
            continue
        folders, headers = tools[tool]
        for file, number, target, included in read_includes(tool_dir):
            if target in folders or included in headers:
                continue
            faults.append(f"tools/{file}:{number}: includes {included}, which tools/{tool}/ may not use")


def read_codemodel(repo):
    """Each CMake target: (type, folders of its sources, direct dependencies), from a
    fresh configure of the repository with CMake's file API."""
    with tempfile.TemporaryDirectory(prefix="check-layers-") as tmp:
        query = Path(tmp) / ".cmake/api/v1/query/codemodel-v2"
        query.parent.mkdir(parents=True)
        query.touch()
        run = subprocess.run(["cmake", "-S", str(repo), "-B", tmp, "-DDORVANT_TESTS=ON"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            raise SystemExit("check_layers: cmake could not configure the repository:\n" + run.stdout)
        reply = Path(tmp) / ".cmake/api/v1/reply"
        index = json.loads(next(reply.glob("index-*.json")).read_text())
        model = json.loads((reply / index["reply"]["codemodel-v2"]["jsonFile"]).read_text())
        targets = {}
        ids = {}
        for ref in model["configurations"][0]["targets"]:
            data = json.loads((reply / ref["jsonFile"]).read_text())
            ids[data["id"]] = data["name"]
            folders = set()
            for source in data.get("sources", []):
                m = re.match(r"(src|tools)/([a-z_0-9]+)/", source["path"])
                if m:
                    folders.add((m.group(1), m.group(2)))
            deps = [d["id"] for d in data.get("dependencies", [])]
            targets[data["name"]] = (data["type"], folders, deps)
        return {name: (kind, folders, {ids[d] for d in deps if d in ids})
                for name, (kind, folders, deps) in targets.items()}


def include_graph(src):
    """Folder -> the other folders of src/ its files include."""
    graph = {}
    for file, _, target, _ in read_includes(src):
        folder = file.split("/")[1]
        if target != folder:
            graph.setdefault(folder, set()).add(target)
    return graph


def reach(graph, start):
    """The folders reached from the folders in start through graph (start not included
    unless reached again)."""
    seen = set()
    todo = [f for s in start for f in graph.get(s, ())]
    while todo:
        folder = todo.pop()
        if folder not in seen:
            seen.add(folder)
            todo.extend(graph.get(folder, ()))
    return seen


def test_includes(repo, folder):
    """The folders of src/ the files of tests/FOLDER/ include, through the files of the
    tests and the repository they include (tests/common/, another folder's fixture, a
    fuzz target or a tool's source replayed)."""
    tests = repo / "tests"
    found = set()
    done = set()
    todo = [p for p in sorted((tests / folder).glob("*")) if p.suffix in (".h", ".cpp")]
    while todo:
        path = todo.pop()
        if path in done:
            continue
        done.add(path)
        for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m:
                continue
            included = m.group(1)
            if not included.startswith(".") and (repo / "src" / included).is_file():
                found.add(included.split("/")[0])
                continue
            for base in (path.parent, tests):
                other = (base / included).resolve()
                if other.is_file():
                    todo.append(other)
                    break
    return found


def check_links(repo, layers, alone, tools, faults):
    targets = read_codemodel(repo)
    libraries = {name: {f for kind, f in folders if kind == "src"}
                 for name, (kind, folders, _) in targets.items()
                 if kind == "STATIC_LIBRARY" and name.startswith("dorvant_")}
    includes = include_graph(repo / "src")
    owner = {}
    for name, lib_folders in libraries.items():
        if len(lib_folders) != 1:
            faults.append(f"{name} holds the folders " + ", ".join(f"src/{f}/" for f in sorted(lib_folders))
                          + ": one library per folder")
        for folder in lib_folders:
            owner[folder] = name
    for folder in sorted(layers):
        if folder not in owner and (repo / "src" / folder).is_dir():
            faults.append(f"src/{folder}/ is built into no library of its own")
    # A library links what its includes reach, no more and no less (the dependencies read
    # here are the whole set a library brings along, so the test is on the reach).
    for name, lib_folders in sorted(libraries.items()):
        if len(lib_folders) != 1:
            continue
        folder = next(iter(lib_folders))
        linked = {f for dep in targets[name][2] if dep in libraries for f in libraries[dep]}
        wanted = reach(includes, {folder}) - {folder}
        for used in sorted(linked - wanted):
            faults.append(f"{name} links the library of src/{used}/, which the includes of src/{folder}/ never reach")
        for used in sorted(wanted - linked):
            if used in owner:
                faults.append(f"src/{folder}/ uses src/{used}/, but {name} does not link {owner[used]}")

    def may_use(folder, target_folder):
        return target_folder == folder or (folder not in alone and layers[target_folder] <= layers[folder])

    for name, (kind, folders, deps) in sorted(targets.items()):
        linked = [d for d in sorted(deps) if d in libraries]
        if name in libraries:
            for dep in linked:
                for folder in sorted(libraries[name]):
                    for used in sorted(libraries[dep]):
                        if not may_use(folder, used):
                            faults.append(f"{name} links {dep}, but src/{folder}/ may not use src/{used}/")
        elif name.startswith("test_"):
            folder = name[len("test_"):]
            if folder not in layers:
                continue
            if folder in owner and owner[folder] not in linked:
                faults.append(f"{name} does not link {owner[folder]}, the library of the folder it tests")
            used = test_includes(repo, folder) | {folder}
            wanted = used | reach(includes, used)
            for dep in linked:
                extra = sorted(libraries[dep] - wanted)
                if extra:
                    faults.append(f"{name} links {dep}, but the tests of src/{folder}/ use no code of "
                                  + ", ".join(f"src/{u}/" for u in extra))
            for dep in linked:
                known = KNOWN_TEST_LINKS.get(name)
                if known and (dep == known or dep in targets[known][2]):
                    continue
                if folder == "press":
                    # The codec core's tests replay the library tool's LHA header reader,
                    # which takes the platform's date conversion.
                    above = sorted(u for u in libraries[dep] if u not in ("press", "platform"))
                else:
                    above = sorted(u for u in libraries[dep] if not may_use(folder, u))
                if above:
                    faults.append(f"{name} links {dep}: " + ", ".join(f"src/{u}/" for u in above)
                                  + f" lie above the layer it tests (src/{folder}/)")
        elif ("tools", name) in folders and name in tools:
            allowed, headers = tools[name]
            allowed = allowed | {h.split("/")[0] for h in headers}
            for dep in linked:
                extra = sorted(libraries[dep] - allowed)
                if extra:
                    faults.append(f"{name} links {dep}, but tools/{name}/ may not use "
                                  + ", ".join(f"src/{u}/" for u in extra))


def defined_symbols(path):
    run = subprocess.run(["nm", "--defined-only", "-P", str(path)], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    found = set()
    for line in run.stdout.splitlines():
        parts = line.split()
        # Code and data with external linkage; local and weak symbols (inline code,
        # templates) are no sign of a layer reached.
        if len(parts) >= 2 and parts[1] in "TDBR":
            found.add(parts[0])
    return found


def check_tool_symbols(build, tools, faults):
    never = {}
    for obj in sorted((build / "CMakeFiles").glob("dorvant_*.dir/src/*/*.o")):
        source = obj.parent.name + "/" + obj.name[:-len(".o")]
        if source in TOOL_NEVER_FILES or obj.parent.name in TOOL_NEVER_FOLDERS:
            for symbol in defined_symbols(obj):
                never[symbol] = source
    if not never:
        faults.append(f"{build}: no objects of the program's layers to compare the tools with (not built?)")
        return
    for tool in sorted(tools):
        binary = build / tool
        if not binary.is_file():
            faults.append(f"{binary}: not built")
            continue
        carried = sorted(defined_symbols(binary) & set(never))
        sources = sorted({never[s] for s in carried})
        if sources:
            faults.append(f"{tool} carries code it must not: {len(carried)} symbols of "
                          + ", ".join(sources) + f" (e.g. {carried[0]})")


def main():
    args = sys.argv[1:]
    build = None
    if "--build" in args:
        at = args.index("--build")
        build = Path(args[at + 1]).resolve()
        del args[at:at + 2]
    repo = Path(args[0]).resolve() if args else Path(__file__).resolve().parent.parent
    src = repo / "src"
    layers, alone = read_layers(repo / "README.md")
    tools = read_tools(repo / "README.md")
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
    check_tool_includes(repo, tools, faults)
    check_private_state(repo, faults)
    if build:
        check_links(repo, layers, alone, tools, faults)
        check_tool_symbols(build, tools, faults)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    checked = "includes, links and tool symbols" if build else "includes"
    print(f"layers ok: {len(folders)} folders, {len(tools)} tools ({checked})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
