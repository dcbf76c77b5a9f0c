#!/bin/bash
# Decompression benchmark: redlib extract against 7z x and lha x on the same -lh5-
# streams. Not part of the test run.
#
# Builds a corpus of about 30 MB from this machine's text and binary files, compresses
# it with jlha (Debian's jlha-utils, an independent LHA implementation), wraps the
# archive's -lh5- streams into a library with `redlib pack`, and times, in one run and
# side by side, redlib extract (on its default threads, and on one with -j 1), 7z x
# (p7zip-full) and lha x (lhasa), best of several
# interleaved rounds each (ROUNDS, default 5). Prints wall and CPU times, the largest
# resident size of each program (redlib's does not grow with the member size) and the ratios.
#
#   usage: bench/press_bench.sh [BUILD_DIR]    (default: build-bench, built here in Release)
set -euo pipefail
source "$(dirname "$0")/common.bash"
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${ROUNDS:-5}

bench_packages "jlha-utils p7zip-full lhasa time" jlha 7z lha /usr/bin/time
bench_build "$build" redlib
redlib=$build/redlib
bench_work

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

# Check that redlib's output is the corpus.
check=$(mktemp -d "$work/check.XXXX")
"$redlib" extract -C "$check" "$work/CORPUS.RED"
if diff -r "$work/corpus" "$check" >/dev/null; then
  echo "redlib output: identical to the corpus"
else
  echo "redlib output differs from the corpus" >&2
  exit 1
fi
rm -rf "$check"

# Rounds interleaved (redlib, 7z, lha, redlib, ...) so that a busy moment of the machine
# hits all three alike; each command runs in a fresh directory. Best of the rounds, for
# the wall time and for the CPU time (user + system) separately.
python3 - "$work" "$rounds" "$redlib" "$root/bench" <<'PY'
import os, shutil, subprocess, sys, tempfile, time
sys.path.insert(0, sys.argv[4])
from measure import max_rss
work, rounds, redlib = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lib, lzh = os.path.join(work, "CORPUS.RED"), os.path.join(work, "corpus.lzh")
cmds = [("redlib extract", [redlib, "extract", "-C", ".", lib]),
        ("redlib -j1", [redlib, "extract", "-j", "1", "-C", ".", lib]),
        ("7z x", ["7z", "x", "-y", lzh]),
        ("lha x", ["lha", "xq", lzh])]
wall = {n: [] for n, _ in cmds}
cpu = {n: [] for n, _ in cmds}
for _ in range(rounds):
    for name, cmd in cmds:
        d = tempfile.mkdtemp(dir=work)
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, ru = os.wait4(p.pid, 0)
        t = time.perf_counter() - t0
        if status != 0:
            sys.exit("%s failed" % name)
        shutil.rmtree(d)
        wall[name].append(t)
        cpu[name].append(ru.ru_utime + ru.ru_stime)
rss = max_rss(cmds, work)
print("%-16s %10s %10s %10s   (best of %d rounds)" % ("", "wall", "user+sys", "max RSS", rounds))
for name, _ in cmds:
    print("%-16s %8.3f s %8.3f s %7d KB" % (name, min(wall[name]), min(cpu[name]), rss[name]))
for other, goal in (("7z x", 2.5), ("lha x", 5)):
    print("%-5s / redlib extract: wall %.2f, user+sys %.2f (goal at least %g)" % (
        other.split()[0], min(wall[other]) / min(wall["redlib extract"]),
        min(cpu[other]) / min(cpu["redlib extract"]), goal))
    print("%-5s / redlib -j1:     wall %.2f, user+sys %.2f (one thread)" % (
        other.split()[0], min(wall[other]) / min(wall["redlib -j1"]),
        min(cpu[other]) / min(cpu["redlib -j1"])))
PY
