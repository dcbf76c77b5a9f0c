#!/bin/bash
# dorvant --check: every end-to-end case script and the demo's that the program runs
# cleanly has no finding; a table of broken scripts has each fault reported on its line,
# every one of them, with exit code 1.
#
#   script_check.sh PROGRAM [BUILD_DIR]
set -u
PROGRAM=$(realpath "$1")
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d /tmp/script_check.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FAILED=0
export XDG_DATA_HOME=$WORK/xdg

fail() {
  echo "FAIL: $*"
  FAILED=1
}

# --- Clean scripts: the e2e cases that end with 0, and the demo ---------------------------
for case in "$SOURCE"/tests/e2e/cases/*/; do
  name=$(basename "$case")
  want=0
  [ -e "$case/expect.exit" ] && want=$(cat "$case/expect.exit")
  [ "$want" = 0 ] || continue
  # The case's drives (a scratch copy: image media may be made), and --dry-run, which
  # leaves the media out of the check as the program then leaves them alone.
  args=()
  if [ -e "$case/args" ]; then
    while IFS= read -r line; do
      [[ -z "$line" || "$line" == \#* ]] && continue
      args+=("$line")
    done < "$case/args"
  fi
  keep=()
  i=0
  while [ $i -lt ${#args[@]} ]; do
    a=${args[$i]}
    case "$a" in
      --drive|--floppy|--cdrom|--net|--size|--start|--boot|--env) keep+=("$a" "${args[$((i + 1))]}"); i=$((i + 2)) ;;
      --keys|--keys-file|--screen|--trace|--plan|--write-protect) i=$((i + 2)) ;;
      --dry-run) keep+=("$a"); i=$((i + 1)) ;;
      *) i=$((i + 1)) ;;
    esac
  done
  rm -rf "$WORK/case" && cp -r "$case" "$WORK/case"
  out=$(cd "$WORK/case" && "$PROGRAM" "${keep[@]}" --check 2>&1)
  rc=$?
  [ $rc -eq 0 ] && [ -z "$out" ] || fail "$name: --check exit $rc: $out"
done
out=$(cd "$SOURCE/examples/demo" && "$PROGRAM" --floppy A=A1,A2 --drive C=C --check 2>&1)
rc=$?
[ $rc -eq 0 ] && [ -z "$out" ] || fail "demo: --check exit $rc: $out"

# --- Broken scripts ------------------------------------------------------------------------
# A disk with DISK.ID "Disk 1", one plain file and a library holding one member.
DISK=$WORK/disk
mkdir -p "$DISK/A" "$DISK/C"
printf 'Testprodukt\r\n2.1\r\nDisk 1\r\n' > "$DISK/A/DISK.ID"
printf 'plain\r\n' > "$DISK/A/DA.TXT"
printf 'member text\r\n' > "$WORK/MEMBER.TXT"
REDLIB=${2:-}/redlib
if [ -x "$REDLIB" ]; then
  "$REDLIB" create "$DISK/A/DATA.RED" "$WORK/MEMBER.TXT" > /dev/null || fail "redlib create"
fi

PROJECT='@DEFINEPROJECT
  @NAME = "Testprodukt"
  @VERSION = "2.1"
  @OUTDRIVE = C
  @SUBDIR = "\\PROG"
@ENDPROJECT'

# what | script after the project block (its first line is line 7) | the findings, one
# "LINE: text" a line, in order (each must be in the output; their count is the output's)
ROWS=(
  "unknown keyword in the finish block|@FINISH
Fertig.
@PAUSEE
@ENDFINISH|9: unexpected \"@PAUSEE\" -- \"@PAUSEE\" war unerwartet"
  "unclosed @IF|@IF (@CPU > 2)
@DISPLAY
schnell
@ENDDISPLAY|7: @IF is not closed by @ENDIF -- \"Dateiende\" war unerwartet"
  "@GOTO to a missing label|@GOTO weiter
@DISPLAY
x
@ENDDISPLAY|7: @GOTO to a label that does not exist: weiter -- @Goto() label \"weiter\" not found"
  "@GOTO out of the finish block|vorher:
@FINISH
@GOTO vorher
@ENDFINISH|9: @GOTO inside the finish block to a label outside it: vorher"
  "missing @FILE source and member|@DEFINEDISK
@LABEL = \"Disk 1\"
@FILE DA.TXT
@FILE FEHLT.TXT
@BEGINLIB DATA
@FILE MEMBER.TXT @SIZE 99
@FILE WEG.TXT
@ENDLIB
@ENDDISK|10: source FEHLT.TXT is not on the disk \"Disk 1\"
12: @SIZE 99 of MEMBER.TXT differs from its size in DATA.RED (13)
13: member WEG.TXT is not in the library DATA.RED"
  "bad clauses|@DEFINEDISK
@LABEL = \"Disk 1\"
@FILE DA.TXT @GRUOP A
@FILE DA.TXT @OUT1M X\\ @OUT Y\\
@FILE DA.TXT @OUTABS C:\\*.*
@ENDDISK|9: unexpected \"@GRUOP\"
10: unexpected \"@Outxxx commands are not in ascending order\"
11: unexpected \"* used with @OutAbs\""
  "a disk on no medium, no label|@DEFINEDISK
@LABEL = \"Disk 9\"
@FILE DA.TXT
@ENDDISK
@DEFINEDISK
@ENDDISK|9: no disk labelled \"Disk 9\" in drive A:
11: the disk block has no @LABEL"
  "block left open|@GETGROUPS
Welche?
@SET A = \"Basis\"
@DEFINEVARS
@INTEGER @N
@ENDVARS
@N = 1|10: unexpected \"@DEFINEVARS\": @GETGROUPS of line 7 is not closed by @ENDGROUPS"
  "@CHAIN to a missing script|@CHAIN (\"Disk 1\", \"A:\\\\TEIL2.DAT\")|7: @CHAIN: the script A:\\TEIL2.DAT is not on the disk \"Disk 1\""
  "faults after a fault, and in both branches|@IF (1)
@NAME = \"a\"
@ELSE
@NAME = "a" "b"
@ENDIF
@UNBEKANNT = 3
@DISPLAY
@WERT
@ENDDISPLAY|10: expected \"Definition for @NAME\"
12: the installation stops here -- Illegal variable reference: \"@UNBEKANNT\"
14: unexpected \"@WERT\""
)

for row in "${ROWS[@]}"; do
  IFS='|' read -r what body findings <<< "$row"
  # read stops at the first newline of a field: take the fields apart by hand.
  what=${row%%|*}
  rest=${row#*|}
  body=${rest%|*}
  findings=${rest##*|}
  printf '%s\n%s\n' "$PROJECT" "$body" > "$DISK/A/DORVANT.DAT"
  out=$(cd "$DISK" && "$PROGRAM" --floppy A=A --drive C=C --check 2>&1)
  rc=$?
  [ $rc -eq 1 ] || fail "$what: exit $rc, wanted 1: $out"
  wanted=0
  while IFS= read -r finding; do
    wanted=$((wanted + 1))
    grep -qF "DORVANT.DAT:$finding" <<< "$out" || fail "$what: no finding 'DORVANT.DAT:$finding' in: $out"
  done <<< "$findings"
  got=$(grep -c '^DORVANT.DAT:' <<< "$out")
  [ "$got" -eq "$wanted" ] || fail "$what: $got findings, wanted $wanted: $out"
done

# A script named on the command line: A: is its directory; findings carry its name.
out=$("$PROGRAM" --check "$DISK/A/DORVANT.DAT" 2>&1)
grep -qF "$DISK/A/DORVANT.DAT:14: unexpected \"@WERT\"" <<< "$out" || fail "named script: $out"
# Nothing ran: no output file, no screen.
[ -z "$(ls "$DISK/C")" ] || fail "the check wrote to C:"

exit $FAILED
