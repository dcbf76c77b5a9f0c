#!/bin/bash
# --screen and --trace that cannot be written (a full disk) end the run with a message
# and a nonzero exit code, where the run would otherwise end with 0.
program=$(realpath "$1")
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p A C
printf 'Produkt\r\n1.0\r\nDisk 1\r\n' > A/DISK.ID
printf '@DEFINEPROJECT\n @NAME = "P"\n @VERSION = "1"\n @OUTDRIVE = C\n @SUBDIR = "\\\\P"\n@ENDPROJECT\n@DISPLAY\nHallo\n@PAUSE\n@ENDDISPLAY\n' > A/DORVANT.DAT
run() { "$program" --floppy A=A --drive C=C --dry-run --keys '{Enter}' "$@" >"$work/out" 2>"$work/err" </dev/null; }
run --screen "$work/screen.txt"
code=$?
[ "$code" -eq 0 ] || fail "the run itself: exit code $code: $(cat "$work/err")"
for opt in --screen --trace; do
  run $opt /dev/full
  code=$?
  [ "$code" -ne 0 ] || fail "$opt /dev/full: exit code 0"
  grep -q 'dorvant: cannot write /dev/full: No space left on device' "$work/err" ||
    fail "$opt /dev/full: stderr: $(cat "$work/err")"
done
echo "ok"
