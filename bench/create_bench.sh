#!/bin/bash
# Compression benchmark: redlib create against jlha's -lh5- archiver (jlha a, Debian's
# jlha-utils) on the same files, side by side in one run. Not part of the test run.
#
# Two corpora, one after the other: press_bench.sh's (about 30 MB of this machine's text
# and binary files, 8.3 names), and two large files, 14 MB of text and 14 MB of programs
# and libraries joined (where the match finder works hardest). Prints the output size of each (the library with its headers and block
# CRCs, the archive with its headers), wall and CPU time (best of ROUNDS interleaved
# rounds, default 3), the largest resident size, and the ratios; each library made is
# extracted again and compared with the corpus.
#
#   usage: bench/create_bench.sh [BUILD_DIR]    (default: build-bench, built here in Release)
#   LEVELS="6 7 8" to compare several encoder levels (default: the default level only)
set -euo pipefail
source "$(dirname "$0")/common.bash"
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${ROUNDS:-3}
levels=${LEVELS:-6}

bench_packages "jlha-utils time" jlha /usr/bin/time
bench_build "$build" redlib
redlib=$build/redlib
bench_work
# The corpus script of press_bench.sh, taken from there so that both use the same files.
sed -n "/^python3 - \"\$work\/corpus\" <<'PY'$/,/^PY$/p" "$root/bench/press_bench.sh" | sed '1d;$d' > "$work/corpus.py"
python3 "$work/corpus.py" "$work/corpus"
mkdir "$work/large"
python3 - "$work/large" <<'PY'
import os, sys
def joined(dirs, limit):
    data = bytearray()
    for d in dirs:
        for base, subdirs, names in os.walk(d):
            subdirs.sort()
            for n in sorted(names):
                p = os.path.join(base, n)
                if os.path.isfile(p) and not os.path.islink(p) and 2000 <= os.path.getsize(p) <= 1 << 20:
                    try:
                        data += open(p, "rb").read()
                    except OSError:
                        continue
                if len(data) >= limit:
                    return bytes(data[:limit])
    return bytes(data)
open(os.path.join(sys.argv[1], "TEXT.TXT"), "wb").write(joined(["/usr/include", "/usr/share/perl5", "/usr/lib/python3"], 14 << 20))
open(os.path.join(sys.argv[1], "BIN.BIN"), "wb").write(joined(["/usr/bin", "/usr/lib/x86_64-linux-gnu"], 14 << 20))
PY

for set in corpus large; do
if [ "$set" = corpus ]; then echo "== mixed corpus"; else echo "== large text and binaries"; fi
python3 - "$work" "$rounds" "$redlib" "$levels" "$set" <<'PY'
import glob, os, shutil, subprocess, sys, time
work, rounds, redlib, levels = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4].split()
corpus = os.path.join(work, sys.argv[5])
files = sorted(glob.glob(os.path.join(corpus, "*.TXT"))) + sorted(glob.glob(os.path.join(corpus, "*.BIN")))
names = [os.path.basename(f) for f in files]
total = sum(os.path.getsize(f) for f in files)
cmds = [("jlha a -lh5-", "OUT.LZH", ["jlha", "ao5q", "OUT.LZH"] + names)]
for l in levels:
    cmds.append(("redlib create -%s" % l, "OUT.RED", [redlib, "create", "-" + l, "OUT.RED"] + names))
wall = {n: [] for n, _, _ in cmds}
cpu = {n: [] for n, _, _ in cmds}
size = {}
for _ in range(rounds):
    for name, out, cmd in cmds:
        target = os.path.join(corpus, out)
        if os.path.exists(target):
            os.remove(target)
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, cwd=corpus, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, ru = os.wait4(p.pid, 0)
        t = time.perf_counter() - t0
        if status != 0:
            sys.exit("%s failed" % name)
        wall[name].append(t)
        cpu[name].append(ru.ru_utime + ru.ru_stime)
        size[name] = os.path.getsize(target)
        if name.startswith("redlib"):
            check = os.path.join(work, "check")
            shutil.rmtree(check, ignore_errors=True)
            subprocess.run([redlib, "extract", "-C", check, target], check=True, stdout=subprocess.DEVNULL)
            for n in names:
                if open(os.path.join(check, n), "rb").read() != open(os.path.join(corpus, n), "rb").read():
                    sys.exit("%s: %s does not come back" % (name, n))
        os.remove(target)
rss = {}
for name, out, cmd in cmds:
    o = os.path.join(work, "rss")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", o] + cmd, cwd=corpus, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rss[name] = int(open(o).read().split()[-1])
    os.remove(os.path.join(corpus, out))
print("corpus: %d files, %d bytes; every library extracted to the corpus" % (len(files), total))
print("%-20s %12s %7s %9s %9s %9s   (best of %d rounds)" % ("", "bytes", "ratio", "wall", "user+sys", "max RSS", rounds))
for name, _, _ in cmds:
    print("%-20s %12d %6.2f%% %7.2f s %7.2f s %6d KB" % (name, size[name], 100.0 * size[name] / total,
          min(wall[name]), min(cpu[name]), rss[name]))
j = "jlha a -lh5-"
for name, _, _ in cmds[1:]:
    print("%s against jlha: size %.4f (goal at most 1, no larger), wall speed %.2fx, CPU speed %.2fx (goal at least 3)" % (
        name, size[name] / size[j], min(wall[j]) / min(wall[name]), min(cpu[j]) / min(cpu[name])))
PY
done
