# Shared by the redlib command-line tests: $redlib, a scratch directory $work (the current
# directory, removed at the end), and check DESCRIPTION COMMAND..., which prints ok or
# FAIL and sets $fail for the exit code.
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
