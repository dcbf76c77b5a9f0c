#!/bin/bash
# A run ended by a signal while a file is half-written: the file is removed (it is
# complete or absent) and stderr names it. Immediate mode reads the script on between
# the fragments of a split file, so a host program started there runs while the split
# file is being written; the run is ended then.
#
#   install_interrupted.sh PROGRAM [BUILD_DIR]
set -u
PROGRAM=$(realpath "$1")
CASES=$(cd "$(dirname "$0")/../e2e/cases" && pwd)
WORK=$(mktemp -d /tmp/install_interrupted.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

# (SIGINT is left out: a background job of a script starts with it ignored.)
for sig in TERM HUP; do
  dir="$WORK/$sig"
  cp -r "$CASES/immediate_split_three_disks" "$dir"
  python3 - "$dir/A1/DORVANT.DAT" <<'PY'
import sys
p = sys.argv[1]
s = open(p).read()
s = s.replace('@SUBDIR = "SOFORT\\\\TEIL2"', '@SYSTEM("echo $$ >$WAITFILE; exec sleep 30")\n@SUBDIR = "SOFORT\\\\TEIL2"', 1)
open(p, "w").write(s)
PY
  grep -q '@SYSTEM' "$dir/A1/DORVANT.DAT" || { fail "$sig: the script was not changed"; continue; }
  (cd "$dir" && WAITFILE="$dir/waiting" exec "$PROGRAM" --floppy A=A1,A2,A3 --drive C=C \
    --keys '{Swap A}x{Swap A}x' </dev/null >"$dir/out" 2>"$dir/err") &
  pid=$!
  for _ in $(seq 200); do [ -s "$dir/waiting" ] && break; sleep 0.05; done
  if [ ! -s "$dir/waiting" ]; then
    fail "$sig: the script did not reach its host program: $(cat "$dir/err")"
    kill -KILL $pid 2>/dev/null
    continue
  fi
  kill -$sig $pid
  wait $pid 2>/dev/null
  code=$?
  kill "$(cat "$dir/waiting")" 2>/dev/null
  [ $code -ne 0 ] || fail "$sig: exit code 0"
  [ -e "$dir/C/SOFORT/AFTER.TXT" ] || fail "$sig: AFTER.TXT (installed before) is missing"
  [ ! -e "$dir/C/SOFORT/BIG.BIN" ] || fail "$sig: the half-written BIG.BIN is left ($(stat -c %s "$dir/C/SOFORT/BIG.BIN") bytes)"
  grep -qF "dorvant: C:\\SOFORT\\BIG.BIN was not installed: the program was ended by SIG$sig" "$dir/err" ||
    fail "$sig: stderr does not name the file: $(cat "$dir/err")"
done

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
