#!/bin/bash
# Rebuilds the distribution files of the install cases (tests/e2e/cases/install_*). Not
# part of the test run: the results are committed.
#
# The originals come from a fixed seed; jlha (Debian's jlha-utils) packs them as -lh5-
# (or stores them, -lh0-); redlib pack turns the archives into libraries with block CRCs,
# splitting BIG.BIN over three libraries in fragments of two blocks.
#
#   usage: install_cases.sh BUILD_DIR      (BUILD_DIR holds the built redlib)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
redlib=$(cd "$1" && pwd)/redlib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$here" <<'PY'
import random, sys
sys.path.insert(0, sys.argv[1])
from product_text import text as words_text
rng = random.Random(1010)
def text(n):
    return words_text(rng, n)
files = {
    "PLAIN.DAT": text(1233),
    "README.TXT": text(3000),
    "MAIN.EXE": bytes(rng.getrandbits(8) for _ in range(20000)),   # jlha stores it
    "HELP.TXT": text(50000),
    "NOISE.BIN": bytes(rng.randrange(200) for _ in range(30000)),  # five blocks packed
    "BIG.BIN": bytes(rng.randrange(200) for _ in range(20000)),    # three fragments
    "AFTER.TXT": text(700),
    "TAIL.TXT": text(9000),
}
for name, data in files.items():
    open(name, "wb").write(data)
PY
# Dates in the archives and libraries (the runner sets TZ=UTC).
export TZ=UTC
touch -d "2024-03-05 10:20:30" *
touch -d "2023-01-02 03:04:06" PLAIN.DAT
jlha ao5q packed.lzh MAIN.EXE HELP.TXT NOISE.BIN >/dev/null
jlha azq stored.lzh README.TXT AFTER.TXT >/dev/null
jlha ao5q first.lzh HELP.TXT >/dev/null
jlha azq first2.lzh README.TXT >/dev/null
jlha ao5q big.lzh BIG.BIN >/dev/null
jlha azq after.lzh AFTER.TXT >/dev/null
jlha ao5q tail.lzh TAIL.TXT >/dev/null
"$redlib" pack DATA.RED -- packed.lzh stored.lzh
"$redlib" pack -s 2 D1.RED D2.RED D3.RED -- first.lzh first2.lzh big.lzh after.lzh tail.lzh

cases=$here/cases
# One disk: a plain file and a library of stored and -lh5- members.
for c in install_single_disk install_nooverwrite install_askoverwrite_no install_verify \
         install_damaged_skip install_low_memory install_floppy_output install_disk_full; do
  mkdir -p "$cases/$c/A"
  cp -p PLAIN.DAT DATA.RED "$cases/$c/A/"
done
# The damaged member: one byte flipped in the third 4096-byte block of NOISE.BIN's data.
python3 - "$cases/install_damaged_skip/A/DATA.RED" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
pos = 0
while pos < len(data):
    stored = struct.unpack_from("<I", data, pos + 8)[0]
    name = data[pos + 26:pos + 39].split(b"\0")[0]
    if name == b"NOISE.BIN":
        data[pos + 41 + 2 * 4096 + 100] ^= 0x5A
    pos += 41 + stored
open(path, "wb").write(data)
PY
# Three disks: BIG.BIN split over them, members before it on disk 1 and after it on disk 3.
c=$cases/install_split_three_disks
mkdir -p "$c/A1" "$c/A2" "$c/A3"
cp -p D1.RED "$c/A1/"; cp -p D2.RED "$c/A2/"; cp -p D3.RED "$c/A3/"
# What must come out (the files a case keeps untouched are written by hand).
expect() {  # case, then files as NAME or NAME=PATH below C/PROD
  local c=$cases/$1; shift
  for f in "$@"; do
    local name=${f%%=*} rel=${f#*=}
    mkdir -p "$(dirname "$c/expect.files/C/PROD/$rel")"
    cp "$name" "$c/expect.files/C/PROD/$rel"
  done
}
expect install_single_disk PLAIN.DAT MAIN.EXE HELP.TXT=DOC/HELP.TXT NOISE.BIN README.TXT
expect install_low_memory PLAIN.DAT MAIN.EXE HELP.TXT=DOC/HELP.TXT NOISE.BIN README.TXT
expect install_floppy_output MAIN.EXE=../../B1/PROD/MAIN.EXE README.TXT=../../B1/PROD/README.TXT HELP.TXT=../../B2/PROD/HELP.TXT
expect install_disk_full PLAIN.DAT
expect install_verify PLAIN.DAT MAIN.EXE HELP.TXT=DOC/HELP.TXT NOISE.BIN README.TXT
expect install_nooverwrite PLAIN.DAT MAIN.EXE NOISE.BIN
expect install_askoverwrite_no PLAIN.DAT MAIN.EXE HELP.TXT=DOC/HELP.TXT NOISE.BIN
expect install_damaged_skip PLAIN.DAT MAIN.EXE HELP.TXT=DOC/HELP.TXT README.TXT
expect install_split_three_disks HELP.TXT README.TXT BIG.BIN AFTER.TXT TAIL.TXT
