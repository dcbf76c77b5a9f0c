#!/bin/bash
# Install benchmark: the installer against plain tools on the same files. Not part of
# the test run.
#
# Builds three corpora from this machine's files (8.3 names): a few large ones (about 20
# MB), 2000 small ones (about 12 MB) and 10000 of 100 to 1500 bytes cut from the small
# ones, and installs each, side by side in one run:
#   (a) as plain files on the disk, against cp -r of the files;
#   (b) as stored library members (jlha -z, then redlib pack), against cp -r;
#   (c) as -lh5- library members, against redlib extract of the same library (on one
#       thread, -j 1, and on its default threads) and lha x (lhasa) of the archive the
#       streams came from.
# Each command runs in a fresh directory, rounds interleaved, best of ROUNDS (default 3).
# Prints wall times, the ratios with their goals (plain and stored install at most 1.15
# times cp -r, -lh5- install at most 1.15 times redlib extract -j 1) and the largest resident
# size of each program (goal for the installer: below 8 MB).
#
#   usage: bench/install_bench.sh [BUILD_DIR]    (default: build-bench, built here in Release;
#          a BUILD_DIR that holds dorvant and redlib already is used as it is)
set -euo pipefail
source "$(dirname "$0")/common.bash"
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${ROUNDS:-3}

bench_packages "jlha-utils lhasa time" jlha lha /usr/bin/time
bench_build "$build" dorvant redlib  # incremental: never an old build of the program
bench_work

mkdir "$work/large" "$work/small" "$work/many"
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
def files(dirs, low, high):
    for d in dirs:
        for base, subdirs, names in os.walk(d):
            subdirs.sort()
            for n in sorted(names):
                p = os.path.join(base, n)
                if os.path.isfile(p) and not os.path.islink(p) and low <= os.path.getsize(p) <= high:
                    yield p
count, total = 0, 0
def take(out, paths, limit_count, limit_bytes, prefix, ext):
    global count, total
    n = share = 0
    for p in paths:
        if n >= limit_count or share >= limit_bytes:
            break
        try:
            data = open(p, "rb").read()
        except OSError:
            continue
        open(os.path.join(out, "%s%05d.%s" % (prefix, count, ext)), "wb").write(data)
        n += 1; count += 1; share += len(data); total += len(data)
# A few large files (programs and libraries of 2 to 8 MB), then 2000 small ones.
take(os.path.join(work, "large"), files(["/usr/lib/x86_64-linux-gnu", "/usr/lib/gcc", "/usr/bin"], 2 << 20, 8 << 20), 6, 20 << 20, "L", "BIN")
take(os.path.join(work, "small"), files(["/usr/share/doc", "/usr/include", "/usr/lib/python3"], 1000, 16000), 2000, 12 << 20, "S", "TXT")
# 10000 files of 100 to 1500 bytes cut from the small ones (the installer's memory must
# not grow with the number of files).
small = b"".join(open(os.path.join(work, "small", n), "rb").read() for n in sorted(os.listdir(os.path.join(work, "small"))))
pos, size = 0, 100
for i in range(10000):
    size = 100 + (size * 7919 + i * 104729) % 1400
    open(os.path.join(work, "many", "M%05d.TXT" % i), "wb").write(small[pos:pos + size])
    pos = (pos + size) % (len(small) - 2000)
    count += 1; total += size
print("corpora: %d files, %.1f MB" % (count, total / 1e6))
PY

redlib=$build/redlib
script() {  # DORVANT.DAT with the disk's lines
  printf 'Bench\r\n1.0\r\nBench\r\n' > "$1/DISK.ID"
  { printf '@DEFINEPROJECT\n  @NAME = "Bench"\n  @VERSION = "1.0"\n  @OUTDRIVE = C\n  @SUBDIR = "OUT"\n@ENDPROJECT\n'
    printf '@DEFINEDISK\n  @LABEL = "Bench"\n'; cat; printf '@ENDDISK\n'; } > "$1/DORVANT.DAT"
}
for set in large small many; do
  corpus=$work/$set
  (cd "$corpus" && jlha azq "$work/$set-stored.lzh" * >/dev/null && jlha ao5q "$work/$set-packed.lzh" * >/dev/null)
  for kind in stored packed; do
    mkdir -p "$work/$set-$kind"
    "$redlib" pack "$work/$set-$kind/DATA.RED" -- "$work/$set-$kind.lzh"
    printf '  @BEGINLIB DATA\n    @FILE *.*\n  @ENDLIB\n' | script "$work/$set-$kind"
  done
  mkdir -p "$work/$set-plain"
  cp "$corpus"/* "$work/$set-plain/"
  (cd "$corpus" && for f in *; do printf '  @FILE %s\n' "$f"; done) | script "$work/$set-plain"
done

for set in large small many; do
echo "== $set files"
python3 - "$work" "$rounds" "$build" "$root/bench" "$set" <<'PY'
import os, shutil, subprocess, sys, tempfile, time, filecmp
sys.path.insert(0, sys.argv[4])
from measure import max_rss
work, rounds, build, corpus_set = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[5]
corpus = os.path.join(work, corpus_set)
dorvant, redlib = os.path.join(build, "dorvant"), os.path.join(build, "redlib")
def install(kind):
    return [dorvant, "--drive", "A=" + os.path.join(work, corpus_set + "-" + kind), "--drive", "C=.",
            "--start", "A:\\", "--keys", "{Esc}"]
cmds = [("install plain", install("plain")),
        ("install stored", install("stored")),
        ("cp -r", ["cp", "-r", corpus, "OUT"]),
        ("install -lh5-", install("packed")),
        ("redlib extract", [redlib, "extract", "-C", ".", os.path.join(work, corpus_set + "-packed", "DATA.RED")]),
        ("redlib extract -j1", [redlib, "extract", "-j", "1", "-C", ".", os.path.join(work, corpus_set + "-packed", "DATA.RED")]),
        ("lha x", ["lha", "xq", os.path.join(work, corpus_set + "-packed.lzh")])]
def run(cmd, d, timed=True):
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, _ = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit("%s failed (status %d)" % (cmd[0], status))
    return time.perf_counter() - t0
# One checked run of each installation first: the output must be the corpus.
for name in ("install plain", "install stored", "install -lh5-"):
    d = tempfile.mkdtemp(dir=work)
    run(dict(cmds)[name], d)
    out = os.path.join(d, "OUT")
    cmp = filecmp.dircmp(corpus, out)
    bad = [f for f in os.listdir(corpus)
           if not filecmp.cmp(os.path.join(corpus, f), os.path.join(out, f), shallow=False)]
    if cmp.left_only or cmp.right_only or bad:
        sys.exit("%s: output differs from the corpus" % name)
    shutil.rmtree(d)
print("installed output: identical to the corpus (plain, stored and -lh5-)")
wall = {n: [] for n, _ in cmds}
for _ in range(rounds):
    for name, cmd in cmds:
        d = tempfile.mkdtemp(dir=work)
        wall[name].append(run(cmd, d))
        shutil.rmtree(d)
rss = max_rss(cmds, work)
print("%-16s %10s %10s   (best of %d rounds)" % ("", "wall", "max RSS", rounds))
for name, _ in cmds:
    print("%-16s %8.3f s %7d KB" % (name, min(wall[name]), rss[name]))
best = {n: min(v) for n, v in wall.items()}
print("install plain / cp -r:           %.2f (goal at most 1.15)" % (best["install plain"] / best["cp -r"]))
print("install stored / cp -r:          %.2f (goal at most 1.15)" % (best["install stored"] / best["cp -r"]))
# The installer writes one file at a time, as the DOS program did: its peer is redlib on
# one thread. Against redlib's default (several members at a time) for comparison.
print("install -lh5- / redlib extract -j1: %.2f (goal at most 1.15)" % (best["install -lh5-"] / best["redlib extract -j1"]))
print("install -lh5- / redlib extract:  %.2f (redlib on up to 4 threads)" % (best["install -lh5-"] / best["redlib extract"]))
print("install -lh5- / lha x:           %.2f" % (best["install -lh5-"] / best["lha x"]))
print("installer max RSS: %d KB plain, %d KB stored, %d KB -lh5- (goal below 8192 KB)" % (
    rss["install plain"], rss["install stored"], rss["install -lh5-"]))
PY
done
