#!/bin/bash
# Damaged and hostile floppy and CD-ROM images: each is a usage error (exit code 2, one
# line on stderr) before the screen is touched; no crash, no hang, nothing written
# outside the program's temporary space, and that space is gone afterwards.
program=$(realpath "$1")
source "$(dirname "$0")/images_setup.bash"
mkdir C

# A good image: HELLO.TXT in the root (its entry is the second one, after the label),
# a subdirectory with a file.
mkdir -p src/SUB
echo hello >src/HELLO.TXT
echo inner >src/SUB/INNER.DAT
mformat -C -i good.img -f 1440 -v GOOD :: && mcopy -s -m -i good.img src/HELLO.TXT src/SUB ::/ || fail "mtools"
root=$((19 * 512))            # 1.44 MB: boot sector, two FATs of nine sectors
entry=$((root + 32))          # HELLO.TXT

# patch IMAGE OFFSET PYTHON-BYTES
patch() { python3 -c "import sys; f=open(sys.argv[1],'r+b'); f.seek(int(sys.argv[2])); f.write($3)" "$1" "$2"; }
# fat IMAGE CLUSTER VALUE: sets a FAT12 entry in both FATs
fat() {
  python3 - "$@" <<'PY'
import sys
img, c, v = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
d = bytearray(open(img, 'rb').read())
for base in (512, 512 + 9 * 512):
    o = base + c * 3 // 2
    if c & 1:
        d[o] = (d[o] & 0x0F) | ((v << 4) & 0xF0); d[o + 1] = (v >> 4) & 0xFF
    else:
        d[o] = v & 0xFF; d[o + 1] = (d[o + 1] & 0xF0) | ((v >> 8) & 0x0F)
open(img, 'wb').write(d)
PY
}
hello_cluster=$(python3 -c "import struct;print(struct.unpack_from('<H',open('good.img','rb').read(),$entry+26)[0])")

make() { cp good.img "$1.img"; }
make truncated; truncate -s 1000000 truncated.img
make short_by_one; truncate -s $((1474560 - 512)) short_by_one.img
make lying_total; patch lying_total.img 19 'b"\xa0\x05"'         # claims 1440 sectors
make lying_fat; patch lying_fat.img 22 'b"\x01\x00"'              # one FAT sector for 2847 clusters
make not_fat; patch not_fat.img 0 'b"\x00" * 64'
make loop; fat loop.img "$hello_cluster" "$hello_cluster"; patch loop.img $((entry + 28)) 'b"\x00\x00\x10\x00"'
make past_end; fat past_end.img "$hello_cluster" 4000; patch past_end.img $((entry + 28)) 'b"\x00\x40\x00\x00"'
make slash_name; patch slash_name.img "$entry" 'b"../X    TXT"'
make dotdot_name; patch dotdot_name.img "$entry" 'b"..      TXT"'
make bad_char; patch bad_char.img "$entry" 'b"A*B     TXT"'
make escapes; patch escapes.img "$entry" 'b"\x1b[2J\x1b[HX TXT"'  # clears the terminal if shown raw
head -c 1474560 /dev/urandom >noise.img
# A subdirectory that holds itself: LOOP in SUB points at SUB's own cluster.
make dir_loop
python3 - <<'PY'
import struct
d = bytearray(open('dir_loop.img', 'rb').read())
root = 19 * 512
e = next(root + i for i in range(0, 224 * 32, 32) if d[root + i:root + i + 11] == b'SUB        ')
sub = (33 + struct.unpack_from('<H', d, e + 26)[0] - 2) * 512
free = next(sub + i for i in range(0, 512, 32) if d[sub + i] == 0)
d[free:free + 32] = d[sub:sub + 32]
d[free:free + 11] = b'LOOP       '
open('dir_loop.img', 'wb').write(d)
PY

# One 700 KB file and 200 more root entries cross-linked to its chain: a valid-looking
# image whose files would unpack to 140 MB.
head -c 716800 /dev/zero >src/BIG.BIN
mformat -C -i crosslinked.img -f 1440 :: && mcopy -i crosslinked.img src/BIG.BIN ::/ || fail "mtools"
python3 - <<'PY'
d = bytearray(open('crosslinked.img', 'rb').read())
root = 19 * 512
big = next(root + i for i in range(0, 224 * 32, 32) if d[root + i:root + i + 11] == b'BIG     BIN')
free = [root + i for i in range(0, 224 * 32, 32) if d[root + i] == 0][:200]
for n, e in enumerate(free):
    d[e:e + 32] = d[big:big + 32]
    d[e:e + 11] = b'F%03d    BIN' % n
open('crosslinked.img', 'wb').write(d)
PY

snapshot() { find . -path ./tmp -prune -o -newer good.img -print | grep -v -e '^\./out$' -e '^\./err$' | sort; }
touch -d '2000-01-01' good.img
sleep 0.01
before=$(snapshot)
for img in truncated short_by_one lying_total lying_fat not_fat loop past_end slash_name dotdot_name \
           bad_char escapes noise dir_loop crosslinked; do
  timeout 60 "$program" --floppy "A=$img.img" --drive C=C --keys '{Enter}' >out 2>err </dev/null
  code=$?
  [ $code -eq 2 ] || fail "$img: exit code $code (stderr: $(cat err))"
  [ "$(wc -l <err)" -eq 1 ] && grep -q "^dorvant: image $img.img: " err || fail "$img: stderr: $(cat err)"
  [ ! -s out ] || fail "$img: stdout: $(cat out)"
  LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <err) && fail "$img: a control byte on stderr: $(od -c err | head -3)"
  [ -z "$(ls -A tmp)" ] || fail "$img: temporary space left"
  [ "$before" = "$(snapshot)" ] || fail "$img: files written: $(snapshot)"
done
grep -q "more than the disk holds" <("$program" --floppy A=crosslinked.img --drive C=C --keys '{Enter}' 2>&1 </dev/null) ||
  fail "crosslinked: not refused for its unpacked size before it was copied"
# The good image itself is fine (the cases above fail for their fault alone).
"$program" --floppy A=good.img --drive C=C --dry-run >out 2>err </dev/null
grep -q "image" err && fail "good image: $(cat err)"

# Writable images: a directory, a CD-ROM image to write, a size no floppy has.
mkdir adir
for args in "--floppy A=+adir" "--cdrom D=+x.iso" "--floppy A=+new.img --size A=1000K" \
            "--floppy A=+new.img,+new.img"; do
  $program $args --drive C=C --keys '{Enter}' >out 2>err </dev/null
  code=$?
  [ $code -eq 2 ] || fail "$args: exit code $code"
  [ ! -e new.img ] || fail "$args: an image was made"
done
echo ok
