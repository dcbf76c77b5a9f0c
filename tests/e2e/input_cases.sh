#!/bin/bash
# Rebuilds the distribution disks of the input-side cases (tests/e2e/cases/immediate_* and
# input_*). Not part of the test run: the results are committed.
#
# The product comes from a fixed seed; redlib dist lays it out on three disks of 11000
# bytes: AFTER.TXT and the first fragment of BIG.BIN on disk 1, the second fragment
# alone on disk 2, the last one followed by NOTES.TXT, RAW.DAT (stored) and README.TXT
# on disk 3. Each case gets its own script (kept under 1024 bytes: a script read in
# one go does not need its own disk back after a disk change).
#
#   usage: input_cases.sh BUILD_DIR      (BUILD_DIR holds the built redlib)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
redlib=$(cd "$1" && pwd)/redlib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir prod
python3 - "$here" <<'PY'
import random, sys
sys.path.insert(0, sys.argv[1])
from product_text import text as words_text
rng = random.Random(2026)
def text(n):
    return words_text(rng, n)
files = {"README.TXT": text(2500), "BIG.BIN": bytes(rng.randrange(200) for _ in range(24000)),
         "AFTER.TXT": text(1800), "RAW.DAT": bytes(rng.getrandbits(8) for _ in range(3000)),
         "NOTES.TXT": text(900)}
for name, data in files.items():
    open("prod/" + name, "wb").write(data)
PY
export TZ=UTC
touch -d "2025-06-07 08:09:10" prod/*
"$redlib" dist --size 11000 --reserve 1000 --name Sofort --version 2.0 --label Disk prod dist >/dev/null
# A disk of another product, for the wrong-disk case.
mkdir other
printf 'Anderes\r\n1.0\r\nDisk 2\r\n' >other/DISK.ID

cases=$here/cases
# case, then its disks as NAME=SOURCE (SOURCE a dist disk or "other")
disks() {
  local c=$cases/$1; shift
  rm -rf "$c"/A[0-9] "$c/C" "$c/expect.files"
  mkdir -p "$c/C"
  touch "$c/C/.keep"
  for d in "$@"; do
    local name=${d%%=*} src=${d#*=}
    if [ "$src" = other ]; then cp -rp other "$c/$name"; else cp -rp "dist/$src" "$c/$name"; fi
  done
}
# case, then files as NAME or NAME=PATH below C/SOFORT
expect() {
  local c=$cases/$1; shift
  for f in "$@"; do
    local name=${f%%=*} rel=${f#*=}
    mkdir -p "$(dirname "$c/expect.files/C/SOFORT/$rel")"
    cp "prod/$name" "$c/expect.files/C/SOFORT/$rel"
  done
}
project='@DEFINEPROJECT
  @NAME = "Sofort"
  @VERSION = "2.0"
  @OUTDRIVE = C
  @SUBDIR = "SOFORT"
@ENDPROJECT'
# The plan of the three disks; $1 goes between disk 1 and disk 2.
plan() {
  cat <<EOF
$project
@DEFINEDISK
  @LABEL = "Disk 1"
  @BEGINLIB DATA1
    @FILE AFTER.TXT
    @FILE BIG.BIN
  @ENDLIB
@ENDDISK
$1
@DEFINEDISK
  @LABEL = "Disk 2"
  @BEGINLIB DATA2
    @FILE BIG.BIN
  @ENDLIB
@ENDDISK
@DEFINEDISK
  @LABEL = "Disk 3"
  @BEGINLIB DATA3
    @FILE BIG.BIN
    @FILE RAW.DAT
    @FILE *.TXT
  @ENDLIB
@ENDDISK
EOF
}

# Immediate mode: every file installed while its entry is read; the split file pulls the
# script on to disks 2 and 3, and the statement between the disks runs on the way, so
# the files read after it land in the new directory.
disks immediate_split_three_disks A1=DISK1 A2=DISK2 A3=DISK3
plan '@SUBDIR = "SOFORT\\TEIL2"' | sed '1,/@ENDPROJECT/s/@ENDPROJECT/@ENDPROJECT\n@IMMEDIATE = 1/' \
  >"$cases/immediate_split_three_disks/A1/DORVANT.DAT"
expect immediate_split_three_disks AFTER.TXT BIG.BIN RAW.DAT=TEIL2/RAW.DAT \
  README.TXT=TEIL2/README.TXT NOTES.TXT=TEIL2/NOTES.TXT

# @IMMEDIATE turned off while the split file is assembled ends the installation.
disks immediate_changed A1=DISK1 A2=DISK2
plan '@IMMEDIATE = 0' | sed '1,/@ENDPROJECT/s/@ENDPROJECT/@ENDPROJECT\n@IMMEDIATE = 1/' \
  >"$cases/immediate_changed/A1/DORVANT.DAT"
expect immediate_changed AFTER.TXT

# The plan installed after the pass: another product's disk, then a disk of this
# product with another label, then the right one.
disks input_wrong_disk A1=DISK1 A2=other A3=DISK3 A4=DISK2
plan '' >"$cases/input_wrong_disk/A1/DORVANT.DAT"
expect input_wrong_disk AFTER.TXT BIG.BIN RAW.DAT README.TXT NOTES.TXT

# An empty drive when disk 2 is wanted: the retry question, answered W (twice) and A.
for c in input_empty_drive input_empty_drive_abort; do
  disks $c A1=DISK1 A2=DISK2 A3=DISK3
  plan '' >"$cases/$c/A1/DORVANT.DAT"
done
expect input_empty_drive AFTER.TXT BIG.BIN RAW.DAT README.TXT NOTES.TXT

# A planned member the library does not hold.
disks input_missing_member A1=DISK1
cat >"$cases/input_missing_member/A1/DORVANT.DAT" <<EOF
$project
@DEFINEDISK
  @LABEL = "Disk 1"
  @BEGINLIB DATA1
    @FILE AFTER.TXT
    @FILE GONE.TXT
  @ENDLIB
@ENDDISK
EOF
