# Shared by the redlib command-line tests: $redlib, a scratch directory $work (the current
# directory, removed at the end), check DESCRIPTION COMMAND..., which prints ok or FAIL
# and sets $fail for the exit code, and refuses DESCRIPTION TEXT COMMAND..., which checks
# that the command ends with exit code 1 and TEXT on stderr (kept in ./err).
#   usage: source redlib_check.bash "$@"    (the test's arguments: DORVANT_BIN BUILD_DIR)
redlib=$2/redlib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}
cd "$work" || exit 1
refuses() {
  local what=$1 text=$2
  shift 2
  "$@" > /dev/null 2> err
  check "$what: exit 1" test $? -eq 1
  check "$what: says \"$text\"" grep -q -- "$text" err
}
