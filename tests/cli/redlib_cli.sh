#!/bin/bash
# redlib end to end: list, test and extract over the committed fixture libraries
# (tests/press/fixtures, made with jlha and `redlib pack`, see make_fixtures.sh there),
# and over damaged and hostile libraries made here.
#   usage: redlib_cli.sh DORVANT_BIN BUILD_DIR
set -u
redlib=$2/redlib
fx=$(cd "$(dirname "$0")/../press/fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}

# list: one line per member, fragments with their last-piece mark.
"$redlib" list "$fx/SAMPLE.RED" "$fx/DISK1.RED" "$fx/DISK2.RED" "$fx/DISK3.RED" > "$work/list"
check "list exits 0" test $? -eq 0
check "list shows a -lh5- member with sizes" grep -Eq '^CHUNKS.TXT +0L -lh5- +6764 +40018 ' "$work/list"
check "list shows a stored member" grep -Eq '^EMPTY.TXT +0L stored +0 +0 ' "$work/list"
check "list shows the first and the last fragment" \
  bash -c "grep -Eq '^SPLIT.BIN +1  -lh5-' '$work/list' && grep -Eq '^SPLIT.BIN +3L -lh5-' '$work/list'"

# test: everything sound.
"$redlib" test "$fx/SAMPLE.RED" "$fx/DISK1.RED" "$fx/DISK2.RED" "$fx/DISK3.RED" > "$work/test"
check "test of sound libraries exits 0" test $? -eq 0

# extract: all members, the split file joined, dates from the headers.
"$redlib" extract -C "$work/all" "$fx/SAMPLE.RED" "$fx/DISK1.RED" "$fx/DISK2.RED" "$fx/DISK3.RED"
check "extract exits 0" test $? -eq 0
for f in "$fx"/orig/*; do
  check "extract gives $(basename "$f")" cmp -s "$f" "$work/all/$(basename "$f")"
done
stamp=$(grep '^RUNS.BIN' "$work/list" | awk '{print $6 " " substr($7, 1, 5)}')
check "extracted file has the header's date" test "$(date -r "$work/all/RUNS.BIN" '+%Y-%m-%d %H:%M')" = "$stamp"

# extract by DOS wildcard.
"$redlib" extract -C "$work/some" "$fx/SAMPLE.RED" '*.bin' > /dev/null
check "wildcard picks the .BIN members" test "$(ls "$work/some" | tr '\n' ' ')" = "EXACT.BIN NOISE.BIN RUNS.BIN "

# A flipped byte in the third block of NOISE.BIN: test names it, extract leaves it out.
python3 - "$fx/SAMPLE.RED" "$work/flip.RED" "$work/hdr.RED" <<'PY'
import struct, sys
lib = bytearray(open(sys.argv[1], "rb").read())
pos = 0
while pos < len(lib):
    stored = struct.unpack("<I", lib[pos + 8:pos + 12])[0]
    if lib[pos + 26:pos + 35] == b"NOISE.BIN":
        flip = bytearray(lib); flip[pos + 41 + 2 * 4096 + 10] ^= 0x01
        open(sys.argv[2], "wb").write(flip)
        hdr = bytearray(lib); hdr[pos + 12] ^= 0x01   # expanded size in the header
        open(sys.argv[3], "wb").write(hdr)
    pos += 41 + stored
PY
"$redlib" test "$work/flip.RED" > "$work/out" 2> "$work/err"
check "test of a damaged block exits 1" test $? -eq 1
check "test names the damaged member on stderr" grep -q '^redlib: .*NOISE.BIN: Die Eingabedatei ist zerst' "$work/err"
check "only that member is damaged" grep -q '^5 files, 1 damaged' "$work/out"
"$redlib" extract -C "$work/flip" "$work/flip.RED" > "$work/out" 2>&1
check "extract of a damaged member exits 1" test $? -eq 1
check "the damaged member is left out" test ! -e "$work/flip/NOISE.BIN" -a -e "$work/flip/RUNS.BIN"
check "no partial file stays behind" test -z "$(ls -A "$work/flip" | grep part)"
# Over files that are there already: a damaged member leaves the old file alone, a sound
# one replaces it.
echo old > "$work/flip/NOISE.BIN"
echo old > "$work/flip/RUNS.BIN"
"$redlib" extract -C "$work/flip" "$work/flip.RED" > /dev/null
check "a damaged member keeps the existing file" test "$(cat "$work/flip/NOISE.BIN")" = old
check "a sound member replaces the existing file" cmp -s "$fx/orig/RUNS.BIN" "$work/flip/RUNS.BIN"
check "no partial file stays behind an existing one" test -z "$(ls -A "$work/flip" | grep part)"
"$redlib" test "$work/hdr.RED" > "$work/out" 2>&1
check "test of a flipped header byte exits 1" test $? -eq 1
check "a flipped header byte fails the header CRC" grep -q 'NOISE.BIN: at offset .*: header CRC wrong' "$work/out"

# Hostile libraries: names leaving the directory, lying sizes, a cut library, a missing
# fragment.
python3 - "$work" <<'PY'
import binascii, struct, sys
work = sys.argv[1]
def member(name, data, stored=None, orig=None, tech=1):
    crc = binascii.crc_hqx(data, 0xFFFF)
    body = struct.pack("<HHIIHHHHH", 0x5A21, 0x1C6C, len(data) if stored is None else stored,
                       len(data) if orig is None else orig, crc, crc, 0, 1, tech)
    body += name.encode().ljust(13, b"\0")
    head = b"RR\x01\x29" + body
    hcrc = binascii.crc_hqx(head[2:], 0xFFFF)
    return head + struct.pack(">H", hcrc) + data
open(work + "/evil.RED", "wb").write(member("../EVIL.TXT", b"gotcha") + member("OK.TXT", b"fine"))
open(work + "/back.RED", "wb").write(member("..\\EVIL.TXT", b"gotcha"))
open(work + "/huge.RED", "wb").write(member("HUGE.BIN", b"x" * 100, stored=0xFFFFFFF0, orig=0xFFFFFFF0))
good = member("A.TXT", b"a" * 500) + member("B.TXT", b"b" * 500)
open(work + "/cut.RED", "wb").write(good[:-200])
PY
mkdir -p "$work/x/in"
"$redlib" extract -C "$work/x/in" "$work/evil.RED" > "$work/out" 2>&1
check "a name with a path is refused" test $? -eq 1 -a ! -e "$work/x/EVIL.TXT" -a ! -e "$work/EVIL.TXT"
check "the refusal is reported" grep -q 'EVIL.TXT: refused' "$work/out"
check "the other members are extracted" test -e "$work/x/in/OK.TXT"
"$redlib" extract -C "$work/x/in" "$work/back.RED" > /dev/null
check "a name with a backslash is refused" test $? -eq 1 -a -z "$(ls "$work/x/in" | grep -v OK.TXT)"
"$redlib" test "$work/huge.RED" > "$work/out" 2>&1
check "a size near 4 GB is reported" bash -c "grep -q 'runs past the end of the library' '$work/out'"
"$redlib" test "$work/cut.RED" > "$work/out" 2>&1
check "a cut library is reported" test $? -eq 1
check "the whole member before the cut is sound" bash -c "! grep -q 'A.TXT' '$work/out' && grep -q 'B.TXT: stored size 500 runs past' '$work/out'"
"$redlib" test "$fx/DISK1.RED" "$fx/DISK3.RED" > "$work/out" 2>&1
check "a missing fragment is reported" grep -q 'SPLIT.BIN: fragment 2 missing' "$work/out"
: > "$work/empty.RED"
"$redlib" test "$work/empty.RED" > "$work/out" 2>&1
check "an empty library is reported" grep -q 'library is empty' "$work/out"

# Many members, more than one thread takes (several megabytes): every sound member
# arrives, the damaged ones are left out, and the reports come in library order, also
# over files that are there already (each then replaced by way of a temporary name).
mkdir "$work/many"
python3 - "$work/many" <<'PY'
import random, sys
rng = random.Random(26)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(3000)]
for i in range(24):
    n = rng.randint(60000, 200000)
    text = b" ".join(rng.choice(words) for _ in range(n // 5))
    open("%s/F%02d.TXT" % (sys.argv[1], i), "wb").write(text[:n])
PY
(cd "$work/many" && "$redlib" create "$work/many.RED" F*.TXT)
check "a library of 24 members is made" test $? -eq 0
# Made on several threads: the same library every time, in the order of the arguments,
# and of two faulty files the first named is the one reported.
(cd "$work/many" && "$redlib" create "$work/many2.RED" F*.TXT)
check "a library of many members comes out the same again" cmp -s "$work/many.RED" "$work/many2.RED"
check "its members in the order given" \
  test "$("$redlib" list "$work/many.RED" | grep -o '^F...TXT' | tr '\n' ' ')" = "$(cd "$work/many" && echo F*.TXT) "
cp "$work/many/F05.TXT" "$work/many-long-name.txt"
(cd "$work/many" && "$redlib" create "$work/bad.RED" F0*.TXT ../many-long-name.txt F1*.TXT ../NOFILE.TXT F2*.TXT) 2> "$work/err"
check "create with two faulty files: exit 1" test $? -eq 1
check "create with two faulty files: the first is reported" \
  bash -c "grep -q 'many-long-name.txt' '$work/err' && ! grep -q NOFILE '$work/err' && test ! -e '$work/bad.RED'"
python3 - "$work/many.RED" "$work/manyflip.RED" <<'PY'
import struct, sys
lib = bytearray(open(sys.argv[1], "rb").read())
pos, index = 0, 0
while pos < len(lib):
    stored = struct.unpack("<I", lib[pos + 8:pos + 12])[0]
    if index in (3, 11, 12, 23):
        lib[pos + 41 + 100] ^= 0x01
    pos += 41 + stored
    index += 1
open(sys.argv[2], "wb").write(lib)
PY
for round in new over; do
  "$redlib" extract -C "$work/manyout" "$work/manyflip.RED" > /dev/null 2> "$work/err"
  check "many members, $round: exit 1 for the damaged ones" test $? -eq 1
  check "many members, $round: the reports in library order" \
    test "$(cut -d: -f3 "$work/err" | tr -d ' ' | tr '\n' ' ')" = "F03.TXT F11.TXT F12.TXT F23.TXT "
  sound=0
  for f in "$work"/many/F*.TXT; do
    n=$(basename "$f")
    case $n in F03.TXT|F11.TXT|F12.TXT|F23.TXT) continue ;; esac
    cmp -s "$f" "$work/manyout/$n" && sound=$((sound + 1))
  done
  check "many members, $round: the 20 sound ones extracted" test $sound -eq 20
  if [ $round = new ]; then
    check "many members: the damaged ones left out" test "$(ls "$work/manyout" | wc -l)" -eq 20
  else
    check "many members, over: the damaged ones keep the old files" \
      test "$(cat "$work/manyout/F03.TXT" "$work/manyout/F23.TXT")" = "$(printf 'old\nold')"
  fi
  check "many members, $round: no temporary file left" test -z "$(ls -A "$work/manyout" | grep -v '^F..\.TXT$')"
  for n in F03 F11 F12 F23; do echo old > "$work/manyout/$n.TXT"; done
done
"$redlib" extract -j 1 -C "$work/manyone" "$work/manyflip.RED" > /dev/null 2> "$work/err1"
"$redlib" extract -j 4 -C "$work/manyfour" "$work/manyflip.RED" > /dev/null 2> "$work/err4"
check "many members: one thread and four report the same" cmp -s "$work/err1" "$work/err4"
check "many members: one thread and four write the same" diff -r "$work/manyone" "$work/manyfour"
"$redlib" extract -j 0 "$work/many.RED" > /dev/null 2>&1
check "extract -j 0 is a usage error" test $? -eq 2
"$redlib" extract -C "$work/manyall" "$work/many.RED"
check "many members, all sound: exit 0" test $? -eq 0
check "many members, all sound: the same files" diff -r "$work/many" "$work/manyall"

exit $fail
