#!/bin/bash
# Decode-only benchmark of the -lh5- decoder in memory (bench/decode_bench.cpp): large
# text, large binaries and many small files of this machine, each compressed once by our
# encoder, then decoded in rounds; prints MB/s and ns per symbol (best of ROUNDS, default
# 5) and the CRC-16's speed. No disk in the timed part, so the figures show the decoder
# alone. Not part of the test run.
#
#   usage: bench/decode_bench.sh [BUILD_DIR]    (default: build-bench, built here in Release)
set -euo pipefail
source "$(dirname "$0")/common.bash"
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${ROUNDS:-5}
bench_build "$build" decode_bench
bench_work

# TEXT.BIG and BIN.BIG: 8 MB each of text and of programs and libraries, joined; SMALL/:
# 2000 files of 0.2 to 6 KB cut from the same text.
python3 - "$work/corpus" <<'PY'
import os, sys
out = sys.argv[1]
def files(dirs, lo, hi):
    for d in dirs:
        for base, subdirs, names in os.walk(d):
            subdirs.sort()
            for n in sorted(names):
                p = os.path.join(base, n)
                if os.path.isfile(p) and not os.path.islink(p) and lo <= os.path.getsize(p) <= hi:
                    yield p
def joined(dirs, limit):
    data = bytearray()
    for p in files(dirs, 2000, 1 << 20):
        try:
            data += open(p, "rb").read()
        except OSError:
            continue
        if len(data) >= limit:
            break
    return bytes(data[:limit])
text = joined(["/usr/share/doc", "/usr/include", "/usr/share/perl5", "/usr/lib/python3"], 8 << 20)
open(os.path.join(out, "TEXT.BIG"), "wb").write(text)
open(os.path.join(out, "BIN.BIG"), "wb").write(joined(["/usr/bin", "/usr/lib/x86_64-linux-gnu"], 8 << 20))
os.mkdir(os.path.join(out, "SMALL"))
pos, size = 0, 200
for i in range(2000):
    size = 200 + (size * 7919 + i * 104729) % 5800
    open(os.path.join(out, "SMALL", "F%04d.TXT" % i), "wb").write(text[pos:pos + size])
    pos = (pos + size) % (len(text) - 8000)
PY

for set in "large text:$work/corpus/TEXT.BIG" "large binaries:$work/corpus/BIN.BIG" "2000 small files:$work/corpus/SMALL"; do
  echo "== ${set%%:*}"
  path=${set#*:}
  if [ -d "$path" ]; then
    "$build/decode_bench" -r "$rounds" "$path"/*
  else
    "$build/decode_bench" -r "$rounds" "$path"
  fi
done
