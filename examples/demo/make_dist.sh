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
