#!/bin/bash
# redlib dist over a product tree: three levels of directories, a file larger than a
# floppy, two directories with files of the same names, a plain file and an order file.
# dorvant installs the disks byte for byte into the same tree; disk 1 holds the files
# named first; every @FILE line carries its size; the written script is checked (a fault
# stops dist); the refusals name what is wrong, the usage errors the option.
#   usage: redlib_dist_tree.sh DORVANT_BIN BUILD_DIR
set -u
dorvant=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$(dirname "$0")/redlib_check.bash" "$@"
mkdir -p prod/BIN prod/DOCS/DE prod/DOCS/EN
python3 - prod <<'PY'
import os, random, sys
d = sys.argv[1]
r = random.Random(25)
open(os.path.join(d, "BIN", "BIG.DAT"), "wb").write(bytes(r.getrandbits(8) for _ in range(1600000)))
for i in range(1, 16):
    open(os.path.join(d, "DOCS", "DE", "F%d.TXT" % i), "wb").write(b"Seite %d\r\n" % i * 40)
    open(os.path.join(d, "DOCS", "EN", "F%d.TXT" % i), "wb").write(b"Page %d\r\n" % i * 50)
open(os.path.join(d, "SETUP.EXE"), "wb").write(b"MZ" + bytes(r.getrandbits(8) for _ in range(3000)))
open(os.path.join(d, "INSTALL.BAT"), "wb").write(b"@echo off\r\n")
open(os.path.join(d, "README.TXT"), "wb").write(b"Lies mich.\r\n" * 10)
PY
printf '@DEFINEPROJECT\r\n@NAME = "Tool"\r\n@VERSION = "2.1"\r\n@OUTDRIVE = C\r\n@SUBDIR = "\\\\TOOL"\r\n@ENDPROJECT\r\n/* redlib dist: disks */\r\n@FINISH\r\n@ENDFINISH\r\n' > script.dat
printf '# setup first\nINSTALL.BAT\ndocs/de/F2.TXT\r\nSETUP.EXE\n' > order
args=(--size 1.44M --name Tool --version 2.1 --script script.dat --order order --plain README.TXT prod)

check "dist over the tree exits 0" "$redlib" dist "${args[@]}" out > layout
disks=$(ls out | wc -l)
check "BIG.DAT is split: more than one disk" test "$disks" -ge 2
check "disk 1's library starts with the ordered files, in order" \
  test "$("$redlib" list out/DISK1/DATA1.RED | grep -o -E '(INSTALL.BAT|F2.TXT|SETUP.EXE|F1.TXT)' | head -3 | tr '\n' ' ')" = "INSTALL.BAT F2.TXT SETUP.EXE "
tr -d '\r' < out/DISK1/DORVANT.DAT > blocks
check "files of a subdirectory go to it" grep -q '^@FILE F2.TXT @SIZE 360 @OUT DOCS\\DE\\\*\.\*$' blocks
check "... three levels down too" grep -q '^@FILE F2.TXT @SIZE 400 @OUT DOCS\\EN\\\*\.\*$' blocks
check "every @FILE line has its size, the plain file's too (not a continuation)" \
  test "$(grep '^@FILE' blocks | grep -v '@SIZE' | grep -vc '^@FILE BIG.DAT')" -eq 0
check "... README.TXT plain, with its size" grep -q '^@FILE README.TXT @SIZE 120$' blocks
for k in $(seq 1 "$disks"); do
  lib=out/DISK$k/DATA$k.RED
  [ -e "$lib" ] || continue
  check "disk $k's library holds each name once" \
    test -z "$("$redlib" list "$lib" | awk 'NR > 1 {print $1}' | sort | uniq -d | grep -v BIG.DAT)"
done
check "dorvant --check finds nothing in the disks" \
  "$dorvant" --floppy A=$(ls -d out/DISK* | sort -V | paste -sd,) --drive C=. --check

# Installed: each disk asked for in turn (a key after each change), then disk 1 again.
mkdir C
keys=$(for k in $(seq 1 "$disks"); do printf '{Ctrl+F4}{Enter}'; done)
TZ=UTC "$dorvant" --floppy A=$(ls -d out/DISK* | sort -V | paste -sd,) --drive C=C --keys "$keys" > /dev/null 2>&1
check "dorvant installs the disks (exit 0)" test $? -eq 0
check "the tree comes back byte for byte" diff -r prod C/TOOL

# The written script is read by dorvant --check: a fault stops dist, nothing is left.
printf '@DEFINEPROJECT\r\n@NAME = "Tool"\r\n@VERSION = "2.1"\r\n@OUTDRIVE = C\r\n@SUBDIR = "\\\\TOOL"\r\n@ENDPROJECT\r\n/* redlib dist: disks */\r\n@FINISH\r\n@PAUSEE\r\n@ENDFINISH\r\n' > broken.dat
"$redlib" dist --size 1.44M --name Tool --version 2.1 --script broken.dat prod/DOCS bad > /dev/null 2> err
check "a script with a fault: exit 1" test $? -eq 1
check "... the finding with its line" grep -q 'DORVANT.DAT:[0-9]*: unexpected "@PAUSEE"' err
check "... nothing put in place" test -z "$(ls -A bad 2>/dev/null)"
# A typo in a --clauses line is a fault of the written script too.
printf 'DE/F1.TXT @GRUOP A\n' > typo
"$redlib" dist --size 1.44M --name Tool --version 2.1 --script script.dat --clauses typo prod/DOCS bad2 > /dev/null 2> err
check "a clause with a typo: exit 1" test $? -eq 1
check "... the finding names it" grep -q 'DORVANT.DAT:[0-9]*: unexpected "@GRUOP"' err
check "... nothing put in place" test -z "$(ls -A bad2 2>/dev/null)"

refused() {  # refused DESCRIPTION TEXT ARGS...: exit 1, TEXT on stderr, nothing in new/
  local what=$1 text=$2
  shift 2
  rm -rf new
  refuses "$what" "$text" "$redlib" dist "$@" new
  check "$what: nothing left" test -z "$(ls -A new 2>/dev/null)"
}
base=(--size 1.44M --name Tool --version 2.1)
refused "a name of two directories" 'F1.TXT is a file of several directories (DOCS/DE/F1.TXT, DOCS/EN/F1.TXT' \
  "${base[@]}" --plain F1.TXT prod
cp -r prod/DOCS twice && cp twice/DE/F1.TXT twice/DE/f1.txt
refused "two host names, one DOS path" 'would both be DE\\F1.TXT' "${base[@]}" twice
# A link to a directory is not followed: its files would be left out without a word.
mkdir -p linked/TOP shared && echo s > shared/S.TXT && echo t > linked/TOP/T.TXT && ln -s ../../shared linked/TOP/LINKED
refused "a link to a directory" 'linked/TOP/LINKED: a link to a directory' "${base[@]}" linked
printf 'SETUP.EXE\nNOTHERE.TXT\n' > badorder
refused "an order line that is no file" 'badorder line 2: NOTHERE.TXT is no file of the product' \
  "${base[@]}" --order badorder prod

usage() {  # usage DESCRIPTION TEXT ARGS...: exit 2 and TEXT on stderr
  local what=$1 text=$2
  shift 2
  "$redlib" dist "$@" > /dev/null 2> err
  check "$what: exit 2" test $? -eq 2
  check "$what: says \"$text\"" grep -q -- "$text" err
}
usage "no --size" '--size is required' --name Tool --version 2.1 prod out3
usage "no --name" '--name is required' --size 1.44M --version 2.1 prod out3
usage "--order without its file" 'option --order needs a value' --size 1.44M --name Tool --version 2.1 prod out3 --order
usage "one directory" 'give the product directory and the output directory' "${base[@]}" prod
"$redlib" dist --help > help
check "dist --help exits 0" test $? -eq 0
check "... tells what goes where" grep -q 'What goes where' help
check "... and of --order" grep -q -- '--order FILE' help
exit $fail
