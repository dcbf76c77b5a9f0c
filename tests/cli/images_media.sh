#!/bin/bash
# Floppy images as media, made here with mformat and mcopy: an installation from three
# images with a split file and disk changes by key lands byte for byte; the script sees
# the image's dates, attributes, subdirectories and no volume label as a file; output
# floppies that are images receive DISK.ID and the files; read-only images keep their
# bytes and modification time after a normal end, an abort and a signal; the private
# temporary space is gone after every run.
program=$(realpath "$1")
cases=$(cd "$(dirname "$0")/../e2e/cases" && pwd)
source "$(dirname "$0")/images_setup.bash"

# An image of a directory's files, with the directory's dates.
make_image() {  # IMAGE LABEL DIR
  mformat -C -i "$1" -f 1440 -v "$2" :: || fail "mformat $1"
  mcopy -s -m -i "$1" "$3"/* ::/ || fail "mcopy into $1"
}
# script_disk DIR: DISK.ID and a DORVANT.DAT of a project block and the lines on stdin.
script_disk() {
  mkdir -p "$1"
  printf 'Testprodukt\r\n2.1\r\nDisk 1\r\n' >"$1/DISK.ID"
  { printf '%s\n' '@DEFINEPROJECT' '  @NAME = "Testprodukt"' '  @VERSION = "2.1"' \
      '  @OUTDRIVE = C' '  @SUBDIR = "\\PROG"' '@ENDPROJECT'; cat; } >"$1/DORVANT.DAT"
}
stamp() { sha256sum "$1" | cut -d' ' -f1; stat -c %Y "$1"; }
no_temp_left() { [ -z "$(ls -A tmp)" ] || fail "$1: temporary space left: $(ls -A tmp)"; }

# --- An installation from three images: a split file, disk changes by key ----------
split="$cases/install_split_three_disks"
for i in 1 2 3; do make_image "A$i.img" "DISK$i" "$split/A$i"; done
before=$(for i in 1 2 3; do stamp "A$i.img"; done)
mkdir C
"$program" --floppy A=A1.img,A2.img,A3.img --drive C=C --keys '{Ctrl+F4}{Enter}{Swap A}{Enter}' \
  >out 2>err </dev/null
code=$?
[ $code -eq 0 ] || fail "install from images: exit code $code: $(cat err)"
for f in "$split"/expect.files/C/PROD/*; do
  cmp -s "$f" "C/PROD/$(basename "$f")" || fail "install from images: $(basename "$f") differs"
done
[ "$(date -u -r C/PROD/BIG.BIN '+%F %T')" = "2024-03-05 10:20:30" ] || fail "install from images: date of BIG.BIN"
[ "$before" = "$(for i in 1 2 3; do stamp "A$i.img"; done)" ] || fail "a read-only image changed"
no_temp_left "install from images"

# --- What the script sees of an image ------------------------------------------------
mkdir -p probe/SUB
script_disk probe <<'EOF'
@DISPLAY
Attr: @FILEATTR("A:\\HIDDEN.TXT") @FILEATTR("A:\\SUB") @FILEATTR("A:\\SUB\\INNER.DAT")
Date: @DATETOSTR(@FILEDATE("A:\\HIDDEN.TXT")) / @DATETOSTR(@FILEDATE("A:\\SUB\\INNER.DAT"))
Found: @EXISTS("A:\\SUB\\INNER.DAT") @EXISTS("A:\\PRODDISK") @EXISTS("A:\\PRODDISK.*")
Disk: @DISKSIZE(A) @DISKFREE(A)
@PAUSE
@ENDDISPLAY
EOF
echo hidden >probe/HIDDEN.TXT
echo inner >probe/SUB/INNER.DAT
touch -d '1994-05-06 07:08:10' probe/HIDDEN.TXT
touch -d '1996-02-03 04:05:06' probe/SUB/INNER.DAT
make_image P.img PRODDISK probe
mattrib -i P.img +h +r ::/HIDDEN.TXT && mattrib -i P.img +s -a ::/SUB/INNER.DAT || fail "mattrib"
before=$(stamp P.img)
"$program" --floppy A=P.img --drive C=C --keys '{Enter}' --screen screen.txt >out 2>err </dev/null
code=$?
[ $code -eq 0 ] || fail "probe: exit code $code: $(cat err)"
# Archive+hidden+read-only; a directory; system only. 1.44 MB floppy: 2847 clusters of
# 512 bytes, five of them in use (three files, the subdirectory and its file).
for want in "Attr: 35 16 4" "Date: 1994/05/06 07:08:10 / 1996/02/03 04:05:06" \
            "Found: 1 0 0" "Disk: 1457664 1455104"; do
  grep -q "$want" screen.txt || fail "probe: '$want' not on the screen: $(grep -a ': ' screen.txt)"
done
[ "$before" = "$(stamp P.img)" ] || fail "the probe image changed"
no_temp_left "probe"

# --- Output floppies that are images ----------------------------------------------------
out="$cases/install_floppy_output"
make_image S.img SOURCE "$out/A"
before=$(stamp S.img)
"$program" --floppy A=S.img --floppy B=+B1.img,+B2.img --size B=720K --keys '{Enter}{Swap B}{Enter}' \
  >stdout 2>err </dev/null
code=$?
[ $code -eq 0 ] || fail "output images: exit code $code: $(cat err)"
for f in B1/DISK.ID B1/PROD/README.TXT B1/PROD/MAIN.EXE B2/DISK.ID B2/PROD/HELP.TXT; do
  img=${f%%/*}.img
  mcopy -n -i "$img" "::/${f#*/}" got || fail "output images: mdir/mcopy cannot read $f"
  cmp -s got "$out/expect.files/$f" || fail "output images: $f differs"
  rm -f got
done
mdir -i B2.img ::/PROD/MAIN.EXE >/dev/null 2>&1 && fail "output images: MAIN.EXE on the second floppy"
[ "$(stat -c %s B1.img)" = 737280 ] || fail "output images: not made of the --size given"
[ "$(ls -A | grep -c '^\.B')" = 0 ] || fail "output images: a half-written image left beside"
[ "$before" = "$(stamp S.img)" ] || fail "the source image changed"
no_temp_left "output images"

# --- Abort and signal: the read-only images stay, a written one is complete -----------
before=$(for i in 1 2 3; do stamp "A$i.img"; done)
"$program" --floppy A=A1.img,A2.img,A3.img --drive C=C --keys '{Ctrl+F4}{Esc}{Enter}' >out 2>err </dev/null
code=$?
[ $code -eq 3 ] || fail "abort: exit code $code"
[ "$before" = "$(for i in 1 2 3; do stamp "A$i.img"; done)" ] || fail "abort: a read-only image changed"
no_temp_left "abort"

# A script that writes to the output image and then waits in a host program.
script_disk sig <<'EOF'
@COPY("A:\\DISK.ID", "B:\\KEPT.TXT")
@SYSTEM("echo $$ >$WAITFILE; exec sleep 30")
EOF
make_image G.img SIG sig
before=$(stamp G.img)
WAITFILE="$work/waiting" "$program" --floppy A=G.img --floppy B=+OUT.IMG --drive C=C --keys '{Enter}' \
  >out 2>err </dev/null &
pid=$!
# Until the host program has started, or the run has ended without it (no time limit).
until [ -e waiting ] || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
[ -e waiting ] || fail "signal: the script did not reach its host program: $(cat err)"
kill -TERM $pid
wait $pid
code=$?
[ $code -ne 0 ] || fail "signal: exit code 0"
kill "$(cat waiting)" 2>/dev/null
[ "$before" = "$(stamp G.img)" ] || fail "signal: the read-only image changed"
mcopy -n -i OUT.IMG ::/KEPT.TXT got 2>/dev/null || fail "signal: the output image lacks KEPT.TXT"
cmp -s got sig/DISK.ID || fail "signal: KEPT.TXT differs"
no_temp_left "signal"
# Every signal that ends a process writes the output image back and removes the
# temporary space: the script's own host program sends it, so it comes at a known point.
for sig in USR1 USR2 PIPE ALRM XFSZ PROF; do
  script_disk "sig_$sig" <<EOF
@COPY("A:\\\\DISK.ID", "B:\\\\KEPT.TXT")
@SYSTEM("kill -$sig \$PPID")
EOF
  rm -f OUT.IMG
  "$program" --floppy "A=sig_$sig" --floppy B=+OUT.IMG --drive C=C --keys '{Enter}' >out 2>err </dev/null
  code=$?
  [ $code -eq $((128 + $(kill -l $sig))) ] || fail "SIG$sig: exit code $code: $(cat err)"
  mcopy -n -i OUT.IMG ::/KEPT.TXT got 2>/dev/null || fail "SIG$sig: the output image lacks KEPT.TXT"
  cmp -s got "sig_$sig/DISK.ID" || fail "SIG$sig: KEPT.TXT differs"
  rm -f got
  no_temp_left "SIG$sig"
done

# --- @EXECUTE hands the process over only after the way out: the output image is
# written back, the temporary space is gone, the trace has its end, then the program runs.
script_disk ex <<'EOF'
@COPY("A:\\DISK.ID", "B:\\KEPT.TXT")
@FINISH
@EXECUTE("CHK.BAT")
@ENDFINISH
EOF
printf '#!/bin/sh\nls -A "$TMPDIR" >handed_over\n' >ex/CHK.BAT
chmod +x ex/CHK.BAT
"$program" --floppy A=ex --floppy B=+OUT.IMG --drive C=C --keys '{Enter}' --trace trace.txt >out 2>err </dev/null
code=$?
[ $code -eq 0 ] || fail "exec: exit code $code: $(cat err)"
[ -e ex/handed_over ] || fail "exec: the program did not run: $(cat err)"
[ ! -s ex/handed_over ] || fail "exec: the temporary space was still there when the program ran: $(cat ex/handed_over)"
mcopy -n -i OUT.IMG ::/KEPT.TXT got 2>/dev/null || fail "exec: the output image lacks KEPT.TXT"
cmp -s got ex/DISK.ID || fail "exec: KEPT.TXT differs"
rm -f got
[ "$(tail -n 1 trace.txt)" = "exit 0" ] || fail "exec: the trace has no end: $(tail -n 2 trace.txt)"
no_temp_left "exec"
# --- The demo's floppy images install what its disk directories install --------------
demo="$cases/../../../examples/demo"
for way in dirs images; do
  mkdir -p "demo_$way" && cp -r "$demo/C" "demo_$way/"
done
(cd demo_dirs && "$program" --floppy "A=$demo/A1,$demo/A2" --drive C=C --keys-file "$demo/keys" >/dev/null 2>&1) ||
  fail "demo from directories"
(cd demo_images && "$program" --floppy "A=$demo/DISK1.IMG,$demo/DISK2.IMG" --drive C=C \
  --keys-file "$demo/keys" >/dev/null 2>&1) || fail "demo from images"
diff -r demo_dirs/C demo_images/C >/dev/null || fail "the demo's images install other files"
no_temp_left "demo"
echo ok
