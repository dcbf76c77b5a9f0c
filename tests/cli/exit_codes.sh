#!/bin/bash
# The exit code of every way the program ends, end to end: each row of the table runs the
# real program (headless unless the row says otherwise) on a small script and checks the
# code and what reaches stderr.
#
#   exit_codes.sh PROGRAM [BUILD_DIR]
set -u
PROGRAM=$(realpath "$1")
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d /tmp/exit_codes.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FAILED=0

PROJECT='@DEFINEPROJECT
  @NAME = "Testprodukt"
  @VERSION = "2.1"
  @OUTDRIVE = C
  @SUBDIR = "\\PROG"
@ENDPROJECT
@DEFINEVARS
  @QSTRING @WER
@ENDVARS'
ASK='@GETSTRING @WER
Wer?
@ENDSTRING'

# way | script after the project block | keys ("-": no --keys, stdin not a terminal) |
# exit code | text stderr must hold ("" for none)
ROWS=(
  "normal end|@DISPLAY
fertig
@ENDDISPLAY|{Enter}|0|"
  "normal end, @RETURNVALUE|@RETURNVALUE(7)|{Enter}|7|"
  "Esc at an input box|$ASK|{Esc}x|3|"
  "Esc at an input box, @RETURNVALUE|@RETURNVALUE(5)
$ASK|{Esc}x|5|"
  "Ctrl+C then J|$ASK|{Ctrl+C}J|3|"
  "Ctrl+C then N goes on|$ASK|{Ctrl+C}NAnna{Enter}|0|"
  "fatal report|@LOCALWINDOW(0, 1)|{Esc}|1|Coordinates for @LocalWindow() out of bounds"
  "fatal report, @RETURNVALUE|@RETURNVALUE(0)
@LOCALWINDOW(0, 1)|{Esc}|1|Coordinates for @LocalWindow() out of bounds"
  "syntax error|@NOSUCHWORD|{Esc}|1|war unerwartet"
  "Ctrl+C then J at a syntax report|@NOSUCHWORD|{Ctrl+C}J|1|war unerwartet"
  "@EXIT|@RETURNVALUE(4)
@EXIT|{Enter}|255|"
  "keys run out|$ASK|Ann|125|dorvant: no more keys"
  "no keys and no terminal|$ASK|-|2|--keys"
)

for row in "${ROWS[@]}"; do
  IFS='|' read -r -d '' way script keys code text <<<"$row" || true
  text=${text%$'\n'}
  dir="$WORK/case"
  rm -rf "$dir" && mkdir -p "$dir/A" "$dir/C"
  cp "$SOURCE/tests/e2e/cases/lang_input/A/DISK.ID" "$dir/A/"
  printf '%s\n%s\n' "$PROJECT" "$script" >"$dir/A/DORVANT.DAT"
  if [ "$keys" = "-" ]; then
    (cd "$dir" && "$PROGRAM" --floppy A=A --drive C=C </dev/null >/dev/null 2>"$WORK/stderr")
  else
    (cd "$dir" && "$PROGRAM" --floppy A=A --drive C=C --keys "$keys" >/dev/null 2>"$WORK/stderr")
  fi
  got=$?
  [ "$got" = "$code" ] || { echo "FAIL: $way: exit code $got, expected $code; stderr: $(cat "$WORK/stderr")"; FAILED=1; }
  if [ -n "$text" ] && ! grep -qF -- "$text" "$WORK/stderr"; then
    echo "FAIL: $way: stderr lacks '$text': $(cat "$WORK/stderr")"
    FAILED=1
  fi
done

# Headless, the program @EXECUTE hands the process to gets an empty standard input, not
# the installer's.
dir="$WORK/execute"
rm -rf "$dir" && mkdir -p "$dir/A" "$dir/C"
cp "$SOURCE/tests/e2e/cases/lang_input/A/DISK.ID" "$dir/A/"
printf '#!/bin/sh\necho "read: $(cat)"\n' >"$dir/A/READ.COM"
chmod +x "$dir/A/READ.COM"
printf '%s\n@FINISH\n@EXECUTE("READ.COM")\n@ENDFINISH\n' "$PROJECT" >"$dir/A/DORVANT.DAT"
got=$(cd "$dir" && echo "the installer's input" | "$PROGRAM" --floppy A=A --drive C=C --keys x 2>"$WORK/stderr")
[ "$got" = "read: " ] || { echo "FAIL: @EXECUTE: the program read '$got'; stderr: $(cat "$WORK/stderr")"; FAILED=1; }

# Programs that cannot run here are refused before the run ends, and the finish block goes
# on: an ELF program of another machine, and one whose loader is missing.
dir="$WORK/foreign"
rm -rf "$dir" && mkdir -p "$dir/A" "$dir/C"
cp "$SOURCE/tests/e2e/cases/lang_input/A/DISK.ID" "$dir/A/"
python3 - "$(type -P true)" "$dir/A" <<'PY'
import struct, sys
elf = bytearray(open(sys.argv[1], "rb").read())
other = bytearray(elf)
other[18:20] = struct.pack("<H", 40 if struct.unpack("<H", elf[18:20])[0] != 40 else 62)  # ARM, or x86-64
open(sys.argv[2] + "/OTHER.COM", "wb").write(other)
at = elf.find(b"/ld-")  # the loader's name in PT_INTERP
if at < 0:
    sys.exit("no loader named in " + sys.argv[1])
elf[at + 1:at + 4] = b"XX-"
open(sys.argv[2] + "/NOLOADER.COM", "wb").write(elf)
PY
[ $? = 0 ] || { echo "FAIL: foreign programs: the programs could not be made"; FAILED=1; }
chmod +x "$dir/A/OTHER.COM" "$dir/A/NOLOADER.COM"
printf '%s\n@FINISH\n@EXECUTE "OTHER.COM", "X"\nnach dem ersten\n@EXECUTE "NOLOADER.COM", "X"\nnach dem zweiten\n@PAUSE\n@ENDFINISH\n' \
  "$PROJECT" >"$dir/A/DORVANT.DAT"
(cd "$dir" && "$PROGRAM" --floppy A=A --drive C=C --keys '{Enter}{Enter}{Enter}' --screen screen.txt \
   </dev/null >/dev/null 2>"$WORK/stderr")
got=$?
[ "$got" = 0 ] || { echo "FAIL: foreign programs: exit code $got; stderr: $(cat "$WORK/stderr")"; FAILED=1; }
[ "$(grep -c 'Unable to execute @Execute command' "$dir/screen.txt")" = 2 ] && grep -q 'nach dem zweiten' "$dir/screen.txt" ||
  { echo "FAIL: foreign programs: the finish block did not go on: $(cat "$dir/screen.txt")"; FAILED=1; }

# A usage error of the host command line.
"$PROGRAM" --no-such-option >/dev/null 2>"$WORK/stderr"
got=$?
[ "$got" = 2 ] || { echo "FAIL: usage error: exit code $got, expected 2"; FAILED=1; }

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
