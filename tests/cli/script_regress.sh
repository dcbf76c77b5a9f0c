#!/bin/bash
# Replays the kept inputs of the script fuzz target (tests/cli/script_regress/: findings
# and corpus inputs that reach the error paths) through the program, headless, with the
# target's keys and no host programs: each run must end through the exit path (a
# report, the end of the keys, @EXIT), never by a signal or a sanitizer finding.
#   usage: script_regress.sh DORVANT_BIN BUILD_DIR
program=$(realpath "$1")
inputs=$(cd "$(dirname "$0")/script_regress" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
for input in "$inputs"/*; do
  rm -rf "$work/A" "$work/C"
  mkdir -p "$work/A" "$work/C"
  printf 'Produkt\r\n1.0\r\nDisk 1\r\n' > "$work/A/DISK.ID"
  cp "$input" "$work/A/DORVANT.DAT"
  (cd "$work" && timeout 30 "$program" --floppy A=A --drive C=C --no-exec \
    --keys '{Enter}{Down}{Space}{Enter}J{Enter}N{Tab}{Enter}{Esc}' >/dev/null 2>"$work/err" </dev/null)
  code=$?
  case $code in
    0|1|3|125|255) ;;
    *) echo "FAIL $(basename "$input"): exit code $code"; fail=1 ;;
  esac
  if grep -Eq 'Sanitizer|runtime error' "$work/err"; then
    echo "FAIL $(basename "$input"): $(grep -Em1 'Sanitizer|runtime error' "$work/err")"
    fail=1
  fi
done
[ $fail -eq 0 ] && echo "ok   $(ls "$inputs" | wc -l) script inputs end through the exit path"
exit $fail
