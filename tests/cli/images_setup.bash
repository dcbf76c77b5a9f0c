# The set-up the image tests share (sourced): fail, a scratch directory that is the
# working directory and is removed at the end, and an environment in which the
# program's temporary space (TMPDIR) and its default C: stay inside it.
fail() { echo "FAIL: $*"; exit 1; }
# Without mtools the test is skipped (exit code 77), never passed.
command -v mformat >/dev/null || { echo "SKIP: mtools is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export TZ=UTC MTOOLS_SKIP_CHECK=1 XDG_DATA_HOME="$work/.xdg" TMPDIR="$work/tmp"
mkdir tmp
