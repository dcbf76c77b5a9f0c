#!/bin/bash
# Host option errors end with code 2 and one line on stderr, before anything reaches the
# terminal; --help prints the usage on stdout and ends with 0.
program=$(realpath "$1")
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_DATA_HOME="$work/.xdg"
mkdir -p "$work/c"
check_usage_error() {
  "$program" "$@" >"$work/out" 2>"$work/err" </dev/null
  code=$?
  [ "$code" -eq 2 ] || fail "$*: exit code $code"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$*: stderr is not one line: $(cat "$work/err")"
  grep -q '^dorvant: ' "$work/err" || fail "$*: stderr: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$*: stdout: $(cat "$work/out")"
}
check_usage_error --no-such-option
check_usage_error --drive C=/no/such/dir
check_usage_error --drive "C:$work/c"
check_usage_error --drive "C=$work/c" --size C=10Q
check_usage_error --floppy "A=$work/c" --start 'B:\'
check_usage_error --keys-file "$work/missing"
# A start directory that tries to leave its drive, and malformed key scripts.
check_usage_error --drive "C=$work/c" --start 'C:\..\..\etc\'
check_usage_error --drive "C=$work/c" --keys '{Esc}{NoSuchKey}'
check_usage_error --drive "C=$work/c" --keys '{Esc'
printf '{Enter}\n{Ctrl+}\n' >"$work/bad.keys"
check_usage_error --drive "C=$work/c" --keys-file "$work/bad.keys"
[ ! -e "$work/.xdg/dorvant" ] || fail "a usage error created the default C: drive"

"$program" --help >"$work/out" 2>"$work/err" </dev/null
code=$?
[ "$code" -eq 0 ] || fail "--help: exit code $code"
grep -q -- '--floppy X=DIR' "$work/out" || fail "--help: no usage text: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--help: stderr: $(cat "$work/err")"
if grep -q $'\e' "$work/out"; then fail "--help: escape sequence in the output"; fi
echo "ok"
