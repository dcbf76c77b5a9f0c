#!/bin/bash
# Builds the demo distribution in A1/ and A2/ (two floppies) from the product files in
# src/. Not run by the demo: its results are committed.
#
# jlha (Debian's jlha-utils) packs the files as -lh5- (or stores them, -lh0-), and
# redlib pack turns the archives into libraries with block CRCs; HANDBUCH.TXT is split
# over both disks in fragments of four blocks, and more members follow its
# continuation on disk 2.
#
#   usage: make_dist.sh BUILD_DIR      (BUILD_DIR holds the built redlib)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
redlib=$(cd "$1" && pwd)/redlib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -p "$here"/src/* "$work/"
cd "$work"
export TZ=UTC
jlha ao5q prog.lzh DEMO.EXE DEMO.CFG >/dev/null
jlha azq logo.lzh LOGO.BIN >/dev/null
jlha ao5q hand.lzh HANDBUCH.TXT >/dev/null
jlha ao5q more.lzh BEISPIEL.TXT KAPITEL2.TXT >/dev/null
"$redlib" pack -s 4 PROGRAMM.RED HANDBUCH.RED -- prog.lzh logo.lzh hand.lzh more.lzh
mkdir -p "$here/A1" "$here/A2"
cp -p PROGRAMM.RED "$here/A1/"
cp -p HANDBUCH.RED "$here/A2/"
cp -p LIESMICH.TXT "$here/A1/"

# The same two disks as 1.44 MB floppy images (mtools), for running the demo the way
# most distributions of the era survive: --floppy A=DISK1.IMG,DISK2.IMG. The files get
# one fixed date and the images fixed serial numbers, so that a rebuild is identical.
make_images() {
  local n
  for n in 1 2; do
    rm -rf "$work/img" && mkdir "$work/img"
    cp "$here/A$n"/* "$work/img/"
    touch -d '1996-04-01 12:00:00' "$work/img"/*
    rm -f "$here/DISK$n.IMG"
    MTOOLS_SKIP_CHECK=1 mformat -C -i "$here/DISK$n.IMG" -f 1440 -v "DEMO $n" -N "1996040$n" ::
    MTOOLS_SKIP_CHECK=1 mcopy -m -i "$here/DISK$n.IMG" "$work/img"/* ::/
  done
}
make_images
