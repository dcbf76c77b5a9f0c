#!/usr/bin/env python3
"""Lists the program's mutable objects at namespace scope (and function statics).

Reads the symbol tables of the static libraries in a build directory with `objdump -t`
and prints every object that lives in a writable data section (.data, .bss, their
thread-local forms and the per-symbol sections of inline variables). Read-only data
(.rodata, and .data.rel.ro, which is written only by the loader) is not state, nor are
the compiler's own objects (guard variables, the personality routine's reference).

    scripts/count_state.py BUILD_DIR            # the list, per library, and the count
    scripts/count_state.py BUILD_DIR --max N    # exit 1 when there are more than N
    scripts/count_state.py BUILD_DIR --readme README.md
        # exit 1 unless every object is a row of the README's "State and its owners" table
        # (first cell the object's name in backticks) and every row names one that exists
"""
import os
import re
import subprocess
import sys

WRITABLE = re.compile(r"^\.(data|bss|tdata|tbss)(\.|$)")
NOT_STATE = re.compile(r"^\.data\.rel\.ro|DW\.ref\.")


def mutable_objects(library):
    out = subprocess.run(["objdump", "-t", "-C", library], capture_output=True, text=True,
                         check=True).stdout
    found = []
    for line in out.splitlines():
        # VALUE FLAGS SECTION SIZE NAME; the flags column has fixed width (7 characters).
        m = re.match(r"^[0-9a-f]+ (.{7}) (\S+)\s+[0-9a-f]+\s+(.*)$", line)
        if not m:
            continue
        flags, section, name = m.groups()
        if "O" not in flags or not WRITABLE.match(section) or NOT_STATE.search(section):
            continue
        if name.startswith("guard variable") or name.startswith(".hidden DW.ref"):
            continue
        # A sanitizer build's own objects beside the program's (ODR indicators, its tables).
        if re.match(r"_*(odr_asan|asan|ubsan|sancov|tsan)", name):
            continue
        found.append(name)
    return sorted(set(found))


def plain_name(symbol):
    """The name a reader knows an object by: without the anonymous namespace."""
    return symbol.replace("(anonymous namespace)::", "")


def readme_objects(readme):
    """Names in the first cell of the rows of the README's "State and its owners" table."""
    names = set()
    inside = False
    for line in open(readme, encoding="utf-8"):
        if line.startswith("#"):
            inside = line.strip("# \n").lower() == "state and its owners"
            continue
        if inside and line.startswith("|"):
            m = re.match(r"\|\s*`([^`]+)`", line)
            if m:
                names.add(m.group(1))
    return names


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = argv[1]
    limit = None
    if "--max" in argv:
        limit = int(argv[argv.index("--max") + 1])
    readme = argv[argv.index("--readme") + 1] if "--readme" in argv else None
    # One library per folder of src/ (a library of an older layout left in the build
    # directory is not part of the program).
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    libraries = [os.path.join(build, f"libdorvant_{f}.a") for f in folders
                 if os.path.isfile(os.path.join(build, f"libdorvant_{f}.a"))]
    if not libraries:
        print(f"count_state: no libdorvant_*.a in {build}", file=sys.stderr)
        return 2
    total = 0
    found = set()
    for library in libraries:
        names = mutable_objects(library)
        found |= {plain_name(n) for n in names}
        total += len(names)
        print(f"{os.path.basename(library)}: {len(names)}")
        for name in names:
            print(f"  {name}")
    print(f"total: {total}")
    if limit is not None and total > limit:
        print(f"count_state: {total} mutable objects, at most {limit} allowed", file=sys.stderr)
        return 1
    if readme is not None:
        listed = readme_objects(readme)
        faults = [f"count_state: {n} is not in the README's table of state and its owners"
                  for n in sorted(found - listed)]
        faults += [f"count_state: the README's table names {n}, which is no mutable object"
                   for n in sorted(listed - found)]
        for fault in faults:
            print(fault, file=sys.stderr)
        if faults:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
