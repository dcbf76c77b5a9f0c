#!/bin/bash
# redlib dist: a product directory laid out on 180K disks with one file split over three
# of them; each disk's DISK.ID, library and the script with its disk blocks; the dry run;
# and the inputs it refuses (disks already there, a name that is not 8.3, a disk too
# small, a script without its marked line), each with nothing left in the output. The
# three disks install with the real program byte for byte; each file's clauses and the
# plain files of disk 1; the demo's committed disks are what its make_dist.sh makes.
#   usage: redlib_dist.sh DORVANT_BIN BUILD_DIR
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
dorvant=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$(dirname "$0")/redlib_check.bash" "$@"
mkdir prod
python3 - prod <<'PY'
import os, random, sys
d = sys.argv[1]
r = random.Random(9)
open(os.path.join(d, "BIG.DAT"), "wb").write(bytes(r.getrandbits(8) for _ in range(400000)))
open(os.path.join(d, "README.TXT"), "wb").write(b"Read me first.\r\n" * 3000)
open(os.path.join(d, "SETUP.CFG"), "wb").write(b"PATH=1\r\n")
PY
printf '@DEFINEPROJECT\r\n@NAME = "Tool"\r\n@VERSION = "2.1"\r\n@OUTDRIVE = C\r\n@SUBDIR = "\\\\TOOL"\r\n@ENDPROJECT\r\n/* redlib dist: disks */\r\n@FINISH\r\n@ENDFINISH\r\n' > script.dat
args=(--size 180K --name Tool --version 2.1 --script script.dat prod)

"$redlib" dist -n "${args[@]}" out > dry
check "dry run exits 0" test $? -eq 0
check "... writes nothing" test ! -e out
check "... prints three disks with their free bytes" test "$(grep -c '^DISK[123] .* bytes free of 180K$' dry)" -eq 3
check "... and the split file's fragments" grep -q 'BIG.DAT .*fragment 3 (last)' dry

check "dist exits 0" "$redlib" dist "${args[@]}" out > /dev/null
check "three disks, nothing else" test "$(ls -A out | tr '\n' ' ')" = "DISK1 DISK2 DISK3 "
check "DISK.ID: product, version, label" \
  test "$(cat out/DISK2/DISK.ID)" = "$(printf 'Tool\r\n2.1\r\nTool Disk 2\r')"
check "the script on disk 1 only" test -f out/DISK1/DORVANT.DAT -a ! -e out/DISK2/DORVANT.DAT
check "the marked line became the disk blocks" \
  test "$(grep -c -e '^@DEFINEDISK' -e 'redlib dist: disks \*/' out/DISK1/DORVANT.DAT)" -eq 3
check "the continuation is first in disk 2's library" \
  test "$(sed -n '/Tool Disk 2/,/@ENDDISK/p' out/DISK1/DORVANT.DAT | tr -d '\r' | sed -n 2,3p | tr '\n' ' ')" = "@BEGINLIB DATA2 @FILE BIG.DAT "
for k in 1 2 3; do
  size=$(( $(stat -c %s out/DISK$k/DATA$k.RED) ))
  check "disk $k fits 180K" test $(( (size + 511) / 512 * 512 + 512 + ($k == 1 ? 1024 : 0) )) -le 179712
done
check "redlib test over the disks' libraries" "$redlib" test out/DISK1/DATA1.RED out/DISK2/DATA2.RED out/DISK3/DATA3.RED
mkdir back
"$redlib" extract -C back out/DISK1/DATA1.RED out/DISK2/DATA2.RED out/DISK3/DATA3.RED
for f in BIG.DAT README.TXT SETUP.CFG; do check "$f comes back" cmp prod/$f back/$f; done

# The installer reads the disks as dist wrote them: disk 2 and 3 are asked for (a key
# after each change), then disk 1 again for the finish block.
mkdir C
TZ=UTC "$dorvant" --floppy A=out/DISK1,out/DISK2,out/DISK3 --drive C=C \
  --keys '{Ctrl+F4}{Enter}{Ctrl+F4}{Enter}{Ctrl+F4}{Enter}' > /dev/null 2>&1
check "dorvant installs the three disks (exit 0)" test $? -eq 0
for f in BIG.DAT README.TXT SETUP.CFG; do
  check "$f installed byte for byte" cmp prod/$f C/TOOL/$f
  check "$f installed with its date" test $(( $(stat -c %Y prod/$f) / 2 * 2 )) -eq "$(stat -c %Y C/TOOL/$f)"
done

# Clauses follow every @FILE line of their file, the continuation's too; a plain file
# goes onto disk 1 before its library, outside it.
printf '# comment\nbig.dat @GROUP B @OUT DATEN\\*.*\r\nSETUP.CFG   @NOOVERWRITE  \n' > clauses
"$redlib" dist --clauses clauses --plain readme.txt "${args[@]}" out2 > /dev/null
check "clauses and plain: exit 0" test $? -eq 0
tr -d '\r' < out2/DISK1/DORVANT.DAT > blocks
check "... BIG.DAT's clauses on each of its three lines" \
  test "$(grep -c '^@FILE BIG.DAT.* @GROUP B @OUT DATEN\\\*\.\*$' blocks)" -eq 3
check "... SETUP.CFG's clause" grep -q '^@FILE SETUP.CFG @SIZE 8 @NOOVERWRITE$' blocks
check "... README.TXT a plain file before disk 1's library" \
  test "$(sed -n '/Tool Disk 1/,/@BEGINLIB/p' blocks | sed -n 2p)" = "@FILE README.TXT @SIZE 48000"
check "... copied as it is" cmp prod/README.TXT out2/DISK1/README.TXT
check "... and not in a library" test -z "$("$redlib" list out2/DISK*/*.RED | grep README)"

refuses "disks already there" 'already holds disks' "$redlib" dist "${args[@]}" out

refused() {  # refused DESCRIPTION TEXT ARGS...: exit 1, TEXT on stderr, nothing in new/
  local what=$1 text=$2
  shift 2
  rm -rf new
  refuses "$what" "$text" "$redlib" dist "$@" new
  check "$what: nothing left" test -z "$(ls -A new 2>/dev/null)"
}
cp -r prod prod2 && cp prod/SETUP.CFG "prod2/setup.config"
refused "non-8.3 name" 'is not a DOS 8.3 name' --size 180K --name Tool --version 2.1 prod2
refused "disk too small" 'cannot hold even DISK.ID' --size 180K --name Tool --version 2.1 --reserve 200000 prod
refused "disk too small for a fragment" 'cannot hold a fragment of BIG.DAT' --size 600 --name Tool --version 2.1 --reserve 0 prod
refused "no marked line" 'exactly one line' --size 180K --name Tool --version 2.1 --script prod/SETUP.CFG prod
refused "quote in the label" 'holds a double quote' --size 180K --name 'To"ol' --version 2.1 prod
refused "plain files too large for disk 1" 'with the plain files' --plain BIG.DAT --size 180K --name Tool --version 2.1 prod
refused "a plain file that is not there" 'no file of prod' --plain MISSING.TXT --size 180K --name Tool --version 2.1 prod
printf 'SETUP.CFG\n' > noclause
refused "a name without clauses" 'a name without clauses' --clauses noclause --size 180K --name Tool --version 2.1 prod

# The demo's disks in examples/ are what make_dist.sh makes of its files.
mkdir demo
bash "$top/examples/demo/make_dist.sh" "$2" demo > /dev/null
check "make_dist.sh makes the committed demo disks" diff -r demo/A1 "$top/examples/demo/A1"
check "... both of them" diff -r demo/A2 "$top/examples/demo/A2"
check "... and their floppy images" cmp demo/DISK1.IMG "$top/examples/demo/DISK1.IMG"
check "... both of them" cmp demo/DISK2.IMG "$top/examples/demo/DISK2.IMG"
exit $fail
