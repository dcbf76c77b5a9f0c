#!/bin/bash
# Builds the demo distribution in A1/ and A2/ (two floppies) from the product files in
# src/, with redlib dist: DORVANT.IN is the script (its disk blocks are made here),
# clauses.txt gives each file its group and output directory, and LIESMICH.TXT stays a
# plain file on disk 1. The disks are 27800 bytes, so that the manual (HANDBUCH.TXT) does
# not fit one of them and is split over both, with more members after its continuation
# on disk 2. Not run by the demo: its results are committed.
#
#   usage: make_dist.sh BUILD_DIR [OUT]   (BUILD_DIR holds the built redlib; the disks go
#                                          to OUT/A1 and OUT/A2, by default here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
redlib=$(cd "$1" && pwd)/redlib
out=${2:-$here}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC
# The files' dates in the libraries: fixed, so that the disks are the same on every run.
cp -r "$here/src" "$work/src"
touch -d "1994-05-17 09:30:00" "$work"/src/*
"$redlib" dist --size 27800 --name "Dorvant Demo" --version 1.0 --label "Demo Diskette" \
  --library DEMO --script "$here/DORVANT.IN" --clauses "$here/clauses.txt" --plain LIESMICH.TXT \
  "$work/src" "$work/out"
if [ ! -d "$work/out/DISK2" ] || [ -d "$work/out/DISK3" ]; then
  echo "make_dist.sh: the demo must fill exactly two disks" >&2
  exit 1
fi
rm -rf "$out/A1" "$out/A2"
cp -rp "$work/out/DISK1" "$out/A1"
cp -rp "$work/out/DISK2" "$out/A2"

# The same two disks as 1.44 MB floppy images (mtools), for running the demo the way
# most distributions of the era survive: --floppy A=DISK1.IMG,DISK2.IMG. The files get
# one fixed date and the images fixed serial numbers, so that a rebuild is identical.
make_images() {
  local n
  for n in 1 2; do
    rm -rf "$work/img" && mkdir "$work/img"
    cp "$out/A$n"/* "$work/img/"
    touch -d '1996-04-01 12:00:00' "$work/img"/*
    rm -f "$out/DISK$n.IMG"
    MTOOLS_SKIP_CHECK=1 mformat -C -i "$out/DISK$n.IMG" -f 1440 -v "DEMO $n" -N "1996040$n" ::
    MTOOLS_SKIP_CHECK=1 mcopy -m -i "$out/DISK$n.IMG" "$work/img"/* ::/
    # mformat dates the volume label (the first root entry, at sector 19) now: the fixed
    # date instead (times 12:00:00, dates 1996-04-01, little-endian).
    printf '\x00\x60\x81\x20\x81\x20\x00\x00\x00\x60\x81\x20' |
      dd of="$out/DISK$n.IMG" bs=1 seek=$((19 * 512 + 14)) conv=notrunc status=none
  done
}
make_images
