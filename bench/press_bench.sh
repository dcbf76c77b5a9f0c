#!/bin/bash
# Decompression benchmark: redlib extract against 7z x and lha x on the same -lh5-
# streams. Not part of the test run.
#
# Builds a corpus of about 30 MB from this machine's text and binary files, compresses
# it with jlha (Debian's jlha-utils, an independent LHA implementation), wraps the
# archive's -lh5- streams into a library with `redlib pack`, and times, in one run and
# side by side, redlib extract, 7z x (p7zip-full) and lha x (lhasa), best of several
# rounds each. Prints the times and the ratios.
#
#   usage: bench/press_bench.sh [BUILD_DIR]    (default: build-bench, built here in Release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${ROUNDS:-5}

if ! command -v jlha >/dev/null || ! command -v 7z >/dev/null || ! command -v lha >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq jlha-utils p7zip-full lhasa >/dev/null
fi
if [ ! -x "$build/redlib" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORVANT_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target redlib >/dev/null
fi
redlib=$build/redlib

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"

# About 30 MB: text (documentation, headers, sources) and binaries (programs, libraries),
# each file at most 1 MB, 8.3 names. The corpus is the same on every run of one machine.
python3 - "$work/corpus" <<'PY'
import os, sys
out = sys.argv[1]
limit_total, limit_file = 30 * 1024 * 1024, 1024 * 1024
roots = {"text": ["/usr/share/doc", "/usr/include", "/usr/share/perl5", "/usr/lib/python3"],
         "bin": ["/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/lib/gcc"]}
def files(dirs):
    for d in dirs:
        for base, subdirs, names in os.walk(d):
            subdirs.sort()
            for n in sorted(names):
                p = os.path.join(base, n)
                if os.path.isfile(p) and not os.path.islink(p) and 2000 <= os.path.getsize(p) <= limit_file:
                    yield p
total, count = 0, 0
for kind in ("text", "bin"):
    share = 0
    for p in files(roots[kind]):
        if share >= limit_total // 2:
            break
        try:
            data = open(p, "rb").read()
        except OSError:
            continue
        name = "%s%05d.%s" % ("T" if kind == "text" else "B", count, "TXT" if kind == "text" else "BIN")
        open(os.path.join(out, name), "wb").write(data)
        share += len(data); total += len(data); count += 1
print("corpus: %d files, %.1f MB" % (count, total / 1e6))
PY

(cd "$work/corpus" && jlha ao5q "$work/corpus.lzh" *.TXT *.BIN >/dev/null)
"$redlib" pack "$work/CORPUS.RED" -- "$work/corpus.lzh"
echo "archive: $(stat -c %s "$work/corpus.lzh") bytes; library: $(stat -c %s "$work/CORPUS.RED") bytes"

best() {  # best wall time in seconds of a command, run in a fresh directory each round
  python3 - "$work" "$rounds" "$@" <<'PY'
import os, shutil, subprocess, sys, tempfile, time
work, rounds, cmd = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
best = None
for _ in range(rounds):
    d = tempfile.mkdtemp(dir=work)
    t0 = time.perf_counter()
    subprocess.run(cmd, cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - t0
    shutil.rmtree(d)
    best = t if best is None else min(best, t)
print("%.4f" % best)
PY
}

t_red=$(best "$redlib" extract -C . "$work/CORPUS.RED")
t_7z=$(best 7z x -y "$work/corpus.lzh")
t_lha=$(best lha xq "$work/corpus.lzh")
# Check that redlib's output is the corpus.
check=$(mktemp -d "$work/check.XXXX")
"$redlib" extract -C "$check" "$work/CORPUS.RED"
diff -r "$work/corpus" "$check" >/dev/null && echo "redlib output: identical to the corpus"

printf '%-16s %8.3f s\n' "redlib extract" "$t_red" "7z x" "$t_7z" "lha x" "$t_lha"
python3 -c "import sys; r, z, l = map(float, sys.argv[1:]); print('7z x / redlib extract:  %.2f (goal at least 1.5)' % (z / r)); print('lha x / redlib extract: %.2f (goal at least 3)' % (l / r))" "$t_red" "$t_7z" "$t_lha"
