#!/bin/bash
# Run report benchmark: what --report adds to an install of many small plain files, in
# one directory and each in a directory of its own, at two plan sizes. The cost per file
# must not grow with the plan: the added time of the larger plan stays near FACTOR times
# that of the smaller one (4), far from its square (16). Not part of the test run.
#
#   usage: bench/report_bench.sh [BUILD_DIR]    (default: build-bench, built here in Release)
set -euo pipefail
source "$(dirname "$0")/common.bash"
build=$(realpath -m "${1:-$root/build-bench}")
bench_build "$build" dorvant  # incremental: never an old build of the program
bench_work

python3 - "$work" "$build/dorvant" <<'PY'
import os, shutil, subprocess, sys, time
work, dorvant = sys.argv[1], sys.argv[2]
def disk(n, per_dir):
    d = os.path.join(work, "%s%d" % ("dirs" if per_dir else "flat", n))
    os.makedirs(d)
    open(os.path.join(d, "DISK.ID"), "wb").write(b"Bench\r\n1.0\r\nBench\r\n")
    lines = ['@DEFINEPROJECT', '  @NAME = "Bench"', '  @VERSION = "1.0"', '  @OUTDRIVE = C',
             '  @SUBDIR = "OUT"', '@ENDPROJECT', '@DEFINEDISK', '  @LABEL = "Bench"']
    for i in range(n):
        name = "F%05d.TXT" % i
        open(os.path.join(d, name), "wb").write(b"x" * 10)
        lines.append("  @FILE %s @SIZE 10%s" % (name, " @OUT D%05d\\*.*" % i if per_dir else ""))
    open(os.path.join(d, "DORVANT.DAT"), "w").write("\n".join(lines + ["@ENDDISK", ""]))
    return d
def best(d, report):
    times = []
    for _ in range(3):
        c = os.path.join(work, "C")
        shutil.rmtree(c, ignore_errors=True); os.makedirs(c)
        args = [dorvant, "--floppy", "A=" + d, "--drive", "C=" + c, "--keys", ""]
        if report: args += ["--report", os.path.join(work, "report.json")]
        t = time.perf_counter()
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - t)
    return min(times)
for per_dir in (False, True):
    added = []
    for n in (1000, 4000):
        d = disk(n, per_dir)
        plain, report = best(d, False), best(d, True)
        added.append(report - plain)
        print("%-22s %5d files: %.3f s, with --report %.3f s" % ("a directory each" if per_dir else "one directory", n, plain, report))
    print("  added time, 4000 against 1000 files: %.1f times (goal: near 4, never near 16)" % (added[1] / max(added[0], 1e-3)))
PY
