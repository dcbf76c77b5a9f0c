#!/bin/bash
# The version switch: -v, -V and /v print the banner on stdout, end with 0 and leave the
# terminal alone (no escape sequence in the output).
program=$(realpath "$1")
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_DATA_HOME="$work/.xdg"
for switch in -v -V /v; do
  out="$work/out" err="$work/err"
  "$program" "$switch" >"$out" 2>"$err" </dev/null
  code=$?
  [ "$code" -eq 0 ] || fail "$switch: exit code $code"
  [ "$(wc -l <"$out")" -eq 4 ] || fail "$switch: expected 4 lines, got: $(cat "$out")"
  [ "$(sed -n 1p "$out")" = "DORVANT Ver 3.30.02" ] || fail "$switch: version line: $(sed -n 1p "$out")"
  sed -n 2p "$out" | grep -Eq '^Version Created:   [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}  [0-9]{2}:[0-9]{2}:[0-9]{2}$' ||
    fail "$switch: date line: $(sed -n 2p "$out")"
  [ "$(sed -n 3p "$out")" = "       Switches:" ] || fail "$switch: heading: $(sed -n 3p "$out")"
  [ "$(sed -n 4p "$out")" = "BETA FLASHING FREE MAX_OPTIONS NDEBUG NO_BANNER ZPT_STRICT ENABLE_MODIFY_SYS " ] ||
    fail "$switch: options: $(sed -n 4p "$out")"
  if grep -q $'\e' "$out" "$err"; then fail "$switch: escape sequence in the output"; fi
  [ ! -s "$err" ] || fail "$switch: stderr: $(cat "$err")"
done
# The switch is the first DOS argument only; host options come before it.
"$program" --keys "" -- -v >"$work/out" 2>/dev/null </dev/null || fail "after host options: exit $?"
[ "$(sed -n 1p "$work/out")" = "DORVANT Ver 3.30.02" ] || fail "after host options: $(cat "$work/out")"
echo "ok"
