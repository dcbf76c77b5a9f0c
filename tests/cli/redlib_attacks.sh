#!/bin/bash
# redlib under attack: planted links and pipes beside the output, interrupted
# extractions, hostile LZH headers, write errors and libraries that must stay as they
# were.
#   usage: redlib_attacks.sh DORVANT_BIN BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
fx=$(cd "$here/../press/fixtures" && pwd)
source "$here/redlib_check.bash" "$@"
no_part() { test -z "$(ls -A "$1" | grep part)"; }

# 1. A link planted where the old tool put its temporary file leads nowhere: the file
#    outside stays, the member arrives under its name, the link is left alone.
mkdir -p "$work/outside" "$work/ex"
echo victim > "$work/outside/victim"
echo old > "$work/ex/RUNS.BIN"
for n in RUNS.BIN NOISE.BIN EXACT.BIN; do ln -s ../outside/victim "$work/ex/.$n.part"; done
mkfifo "$work/ex/.CHUNKS.TXT.part"
timeout 60 "$redlib" extract -C "$work/ex" "$fx/SAMPLE.RED" > "$work/out"
check "extract beside planted links and a pipe exits 0" test $? -eq 0
check "the file outside is unchanged" test "$(cat "$work/outside/victim")" = victim
check "the member replaced the old file" cmp -s "$fx/orig/RUNS.BIN" "$work/ex/RUNS.BIN"
check "the planted link is still a link" test -L "$work/ex/.RUNS.BIN.part"
check "the output is a plain file" test -f "$work/ex/RUNS.BIN" -a ! -L "$work/ex/RUNS.BIN"

# 2. Interrupted extractions leave neither the member's name nor a temporary file.
"$redlib" pack "$work/big.RED" -- "$here/fixtures/BIG64M.LZH"
check "a 64 MB member packs" test $? -eq 0
mkdir "$work/xfsz"
(ulimit -f 256; exec "$redlib" extract -C "$work/xfsz" "$work/big.RED" > /dev/null)
code=$?
check "a file size limit ends the extraction by its signal (exit $code)" test $code -eq 153
check "no partial file under the final name (SIGXFSZ)" test ! -e "$work/xfsz/BIG64M.BIN" -a ! -e "$work/xfsz/BIG.BIN"
check "no temporary file left (SIGXFSZ)" no_part "$work/xfsz"
# A signal while the member is half-written: the helper of the test build stops the tool
# right after its first write into the output directory; the signal comes then.
stop_at="$2/libstop_at.so"
stopped() { [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = T ]; }
gone() { [ ! -e "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
# stop_then_signal SIGNAL PID: waits until PID has stopped itself, signals it, continues
# it and waits for its end; $caught says whether it had stopped, $code how it ended.
stop_then_signal() {
  caught=0
  until stopped "$2" || gone "$2"; do sleep 0.01; done
  stopped "$2" && caught=1
  kill -"$1" "$2" 2>/dev/null
  kill -CONT "$2" 2>/dev/null
  wait "$2"
  code=$?
}
for sig in TERM HUP INT USR1 PIPE ALRM; do
  dir="$work/sig$sig"
  mkdir "$dir"
  # Background jobs of a script ignore SIGINT: the tool gets the default dispositions.
  STOP_AT_WRITE_DIR="$dir" LD_PRELOAD="$stop_at" ASAN_OPTIONS=verify_asan_link_order=0 \
    env --default-signal "$redlib" extract -C "$dir" "$work/big.RED" > /dev/null &
  stop_then_signal "$sig" $!
  check "SIG$sig arrived while the member was written" test "$caught" -eq 1
  check "SIG$sig ends the extraction by its signal (exit $code)" test $code -ge 129
  check "nothing left in the output directory, under any name (SIG$sig)" test -z "$(ls -A "$dir")"
done
# The same with several members written side by side (a library of several megabytes),
# into an empty directory and over files that are there: only the old files stay.
mkdir "$work/several"
python3 - "$work/several" <<'PY'
import random, sys
rng = random.Random(7)
for i in range(12):
    line = bytes(rng.choice(b"abcdefghij \n") for _ in range(4000))
    open("%s/S%02d.TXT" % (sys.argv[1], i), "wb").write(line * 100)
PY
(cd "$work/several" && "$redlib" create "$work/several.RED" S*.TXT)
check "a library of several members is made" test $? -eq 0
for sig in TERM INT; do
  for round in new over; do
    dir="$work/sev$sig$round"
    mkdir "$dir"
    if [ $round = over ]; then for i in 00 05 11; do echo old > "$dir/S$i.TXT"; done; fi
    STOP_AT_WRITE_DIR="$dir" LD_PRELOAD="$stop_at" ASAN_OPTIONS=verify_asan_link_order=0 \
      env --default-signal "$redlib" extract -C "$dir" "$work/several.RED" > /dev/null &
    stop_then_signal "$sig" $!
    check "several members, $round, SIG$sig: arrived while written" test "$caught" -eq 1
    check "several members, $round, SIG$sig: ended by the signal (exit $code)" test $code -ge 129
    left=$(ls -A "$dir" | grep -v '^S..\.TXT$')
    check "several members, $round, SIG$sig: no temporary file left" test -z "$left"
    complete=1
    for f in "$dir"/*; do
      [ -e "$f" ] || continue
      if [ "$(cat "$f")" != old ] && ! cmp -s "$f" "$work/several/$(basename "$f")"; then complete=0; fi
    done
    check "several members, $round, SIG$sig: every file there old or complete" test $complete -eq 1
  done
done
# create on several threads, stopped while one of them reads: the work directory with
# the streams the others are writing goes too.
for sig in TERM INT; do
  out="$work/sevcreate$sig"
  mkdir "$out"
  STOP_AT_READ_DIR="$work/several" LD_PRELOAD="$stop_at" ASAN_OPTIONS=verify_asan_link_order=0 \
    env --default-signal "$redlib" create "$out/S.RED" "$work"/several/S*.TXT > /dev/null 2>&1 &
  stop_then_signal "$sig" $!
  check "create of several files, SIG$sig: stopped while reading" test "$caught" -eq 1
  check "create of several files, SIG$sig: ended by the signal (exit $code)" test $code -ge 129
  check "create of several files, SIG$sig: nothing left" test -z "$(ls -A "$out")"
done
# create and dist stopped while they read their input: a signal removes their work
# directory and the temporary library.
mkdir -p "$work/prod"
head -c 300000 /dev/urandom > "$work/prod/DATA.BIN"
for sig in TERM USR2 XFSZ; do
  for cmd in create dist; do
    out="$work/out$cmd$sig"
    mkdir "$out"
    if [ $cmd = create ]; then args=(create "$out/P.RED" "$work/prod/DATA.BIN")
    else args=(dist --size 1.44M --name P --version 1 "$work/prod" "$out"); fi
    STOP_AT_READ_DIR="$work/prod" LD_PRELOAD="$stop_at" ASAN_OPTIONS=verify_asan_link_order=0 \
      env --default-signal "$redlib" "${args[@]}" > /dev/null 2>&1 &
    stop_then_signal "$sig" $!
    check "$cmd, SIG$sig: stopped while reading" test "$caught" -eq 1
    check "$cmd, SIG$sig: ended by the signal (exit $code)" test $code -ge 129
    check "$cmd, SIG$sig: no work directory or temporary file left" test -z "$(ls -A "$out")"
  done
done
# A damaged member beside a planted link: nothing reaches the link's target either.
python3 - "$fx/SAMPLE.RED" "$work/flip.RED" <<'PY'
import struct, sys
lib = bytearray(open(sys.argv[1], "rb").read())
pos = 0
while pos < len(lib):
    stored = struct.unpack("<I", lib[pos + 8:pos + 12])[0]
    if lib[pos + 26:pos + 35] == b"NOISE.BIN":
        lib[pos + 41 + 2 * 4096 + 10] ^= 0x01
    pos += 41 + stored
open(sys.argv[2], "wb").write(lib)
PY
mkdir "$work/dmg"
ln -s ../outside/victim "$work/dmg/.NOISE.BIN.part"
"$redlib" extract -C "$work/dmg" "$work/flip.RED" > /dev/null
check "a damaged member exits 1" test $? -eq 1
check "a damaged member leaves the file outside alone" test "$(cat "$work/outside/victim")" = victim
check "a damaged member leaves no file" test ! -e "$work/dmg/NOISE.BIN"
# The reason of a failure is named.
"$redlib" extract -C /proc "$fx/SAMPLE.RED" > "$work/out" 2>&1
check "an unwritable output directory exits 1" test $? -eq 1
check "the message names the reason" grep -Eq 'cannot create a file in /proc: [A-Z][a-z]+' "$work/out"
"$redlib" extract -C "$work/outside/victim" "$fx/SAMPLE.RED" > "$work/out" 2>&1
check "an output directory that is a file is named with the reason" grep -q 'victim: Not a directory' "$work/out"

# 3. Hostile LZH headers: a clear message and exit 1, never a crash.
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
def level1(name, ext, packed_extra=0, nlen=None):
    """A level-1 header of a stored member "abc" with the given extended headers."""
    data = b"abc"
    ext_bytes = b"".join(ext)
    first = struct.unpack("<H", ext_bytes[:2])[0] if ext_bytes else 0
    rest = ext_bytes[2:]
    n = len(name) if nlen is None else nlen
    body = b"-lh0-" + struct.pack("<IIHHBB", len(rest) + len(data) + packed_extra, 3, 0, 0x5A21, 0x20, 1)
    body += bytes([n]) + name + struct.pack("<H", 0) + b"U" + struct.pack("<H", first)
    head = bytes([len(body), sum(body) & 0xFF]) + body
    return head + rest + data
open(work + "/ext1.lzh", "wb").write(level1(b"A.TXT", [struct.pack("<H", 1) + b"\x01\x00\x00"]) + b"\0")
open(work + "/ext2.lzh", "wb").write(level1(b"A.TXT", [struct.pack("<H", 2) + b"\x01\x00\x00"]) + b"\0")
open(work + "/nlen.lzh", "wb").write(level1(b"A.TXT", [], nlen=200) + b"\0")
h = bytearray(level1(b"A.TXT", []))
open(work + "/cut.lzh", "wb").write(bytes(h[:15]))
# Level 2 with an extended header that claims to run past the header.
body = b"-lh0-" + struct.pack("<IIIBBHB", 3, 3, 0, 0x20, 2, 0, ord("U"))
ext = struct.pack("<H", 200) + b"\x01A.TXT"
hdr = struct.pack("<H", 2 + len(body) + len(ext) + 2) + body + ext + b"\0\0"
open(work + "/lvl2.lzh", "wb").write(hdr + b"abc\0")
PY
for a in ext1 ext2 nlen cut lvl2; do
  "$redlib" pack "$work/$a.RED" -- "$work/$a.lzh" > "$work/out" 2>&1
  code=$?
  check "hostile header $a: exit 1 (got $code)" test $code -eq 1
  check "hostile header $a: a message" grep -q "redlib: .*$a.lzh: " "$work/out"
  check "hostile header $a: no library, no temporary file" test -z "$(ls -A "$work" | grep "$a.RED")"
done

# 4. The existing library stays as it was unless a whole new one was written.
cp "$fx/SAMPLE.RED" "$work/keep.RED"
"$redlib" pack "$work/keep.RED" -- "$work/missing.lzh" > "$work/out" 2>&1
check "a missing archive exits 1" test $? -eq 1
check "a missing archive names the reason" grep -q 'missing.lzh: No such file or directory' "$work/out"
check "a missing archive leaves the library unchanged" cmp -s "$fx/SAMPLE.RED" "$work/keep.RED"
"$redlib" pack "$work/keep.RED" -- "$work/keep.RED" > "$work/out" 2>&1
check "pack X -- X is refused" test $? -eq 1
check "pack X -- X leaves X unchanged" cmp -s "$fx/SAMPLE.RED" "$work/keep.RED"
big="$here/fixtures/BIG64M.LZH"
( trap '' XFSZ; ulimit -f 1; exec "$redlib" pack "$work/keep.RED" -- "$big" "$big" ) > "$work/out" 2>&1
code=$?
check "a write error exits 1 (got $code)" test $code -eq 1
check "a write error is named" grep -q 'cannot write .*keep.RED: File too large' "$work/out"
check "a write error leaves the library unchanged" cmp -s "$fx/SAMPLE.RED" "$work/keep.RED"
check "no temporary library stays behind" no_part "$work"
"$redlib" pack /dev/null -- "$here/fixtures/BIG64M.LZH" > "$work/out" 2>&1
check "a device as the library is refused" test $? -eq 1 -a -c /dev/null

# 5. Inputs that are not regular files are refused at once, never waited on: a FIFO as a
#    file to pack, as a library, as a script of dist, in a product tree.
mkdir -p "$work/fifo/prod"
echo text > "$work/fifo/A.TXT"
echo text > "$work/fifo/prod/A.TXT"
mkfifo "$work/fifo/FIFO.TXT" "$work/fifo/FIFO.RED" "$work/fifo/prod/PIPE.TXT" "$work/fifo/SCRIPT.DAT"
refuses "create with a FIFO among the files" "FIFO.TXT: not a regular file" \
  timeout 60 "$redlib" create "$work/fifo/OUT.RED" "$work/fifo/A.TXT" "$work/fifo/FIFO.TXT"
check "create with a FIFO: no library, no work directory" test -z "$(ls -A "$work/fifo" | grep -e OUT -e redlib)"
refuses "add a FIFO" "FIFO.TXT: not a regular file" timeout 60 "$redlib" add "$fx/SAMPLE.RED" "$work/fifo/FIFO.TXT"
for cmd in list test extract add; do
  extra=(); [ $cmd = add ] && extra=("$work/fifo/A.TXT")
  refuses "$cmd of a FIFO library" "not a regular file" timeout 60 "$redlib" $cmd "$work/fifo/FIFO.RED" "${extra[@]}"
done
refuses "dist over a product with a FIFO" "PIPE.TXT" \
  timeout 60 "$redlib" dist --size 1.44M --name P --version 1 "$work/fifo/prod" "$work/fifo/out1"
rm "$work/fifo/prod/PIPE.TXT"
refuses "dist with a FIFO as the script" "not a regular file" \
  timeout 60 "$redlib" dist --size 1.44M --name P --version 1 --script "$work/fifo/SCRIPT.DAT" "$work/fifo/prod" "$work/fifo/out2"
check "dist refused: no work directory left" test -z "$(ls -A "$work/fifo/out1" "$work/fifo/out2" 2>/dev/null)"

# 6. Host file names reach stderr escaped: a name with escape sequences (no 8.3 name) is
#    refused by create, add and dist without putting them on the terminal.
mkdir -p "$work/esc/prod"
bad=$'\e[2J\e[HX.TXT'
echo text > "$work/esc/$bad"
echo text > "$work/esc/prod/$bad"
for cmd in create add dist; do
  case $cmd in
    create) args=(create "$work/esc/OUT.RED" "$work/esc/$bad") ;;
    add) args=(add "$work/esc/ADD.RED" "$work/esc/$bad"); cp "$fx/SAMPLE.RED" "$work/esc/ADD.RED" ;;
    dist) args=(dist --size 1.44M --name P --version 1 "$work/esc/prod" "$work/esc/out") ;;
  esac
  "$redlib" "${args[@]}" > /dev/null 2> err
  check "$cmd of a name with escape sequences exits 1" test $? -eq 1
  check "$cmd: no control byte on stderr" test -z "$(tr -d '\n' < err | LC_ALL=C tr -d '[:print:]')"
  check "$cmd: the name is shown escaped" grep -qF '\x1b[2J' err
done

exit $fail
