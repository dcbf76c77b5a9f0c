#!/usr/bin/env bash
# The set-up the README's commands share: checks that the Debian packages a step needs are
# installed and installs the missing ones with apt-get (as root, or through sudo), saying
# in one line what it installs. When it cannot install them (no root and no sudo, or no
# apt-get), it names them and the command that installs them, and ends with code 1.
#
#   usage: scripts/setup.sh demo|test
#     demo   what building the program needs
#     test   that and what building and running every test needs
#
# Nothing is asked of the user: apt-get runs with -y. Its output goes to a log that is
# shown only when it fails.
set -uo pipefail

say() { echo "setup: $*"; }

# What each step needs, as Debian package names.
build_packages=(g++ cmake make)
test_packages=("${build_packages[@]}" libgtest-dev libgmock-dev python3 tmux locales attr lhasa
  mtools libarchive-dev)

# luit (for the terminal test of a Latin-1 pane) is its own package on newer releases and
# part of x11-utils on older ones: wanted only when no luit is there.
command -v luit >/dev/null 2>&1 || test_packages+=(luit)

case "${1:-}" in
  demo) wanted=("${build_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac

installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

if ! command -v dpkg-query >/dev/null 2>&1; then
  # Not a Debian system: the package names mean nothing here, the build says what lacks.
  say "not a Debian system; the steps need (Debian names): ${wanted[*]}"
  exit 0
fi

missing=()
for p in "${wanted[@]}"; do installed "$p" || missing+=("$p"); done
[ ${#missing[@]} -eq 0 ] && exit 0

command_line="apt-get install -y --no-install-recommends ${missing[*]}"
cannot() {
  say "missing packages: ${missing[*]} ($1)"
  say "install them with: sudo apt-get update && sudo $command_line"
  exit 1
}

command -v apt-get >/dev/null 2>&1 || cannot "no apt-get here"
as_root=()
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null 2>&1 || cannot "not root, and no sudo"
  # sudo may ask for the password on a terminal; without one it must not wait for it.
  if [ -t 0 ]; then as_root=(sudo); else as_root=(sudo -n); fi
fi

say "installing ${missing[*]}${as_root:+ (through sudo)}"
log=$(mktemp "${TMPDIR:-/tmp}/dorvant-setup.XXXXXX")
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! "${as_root[@]}" apt-get update -q >"$log" 2>&1 ||
   ! "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
  tail -n 20 "$log" | sed 's/^/  /'
  cannot "apt-get failed"
fi

# apt-get said it succeeded; what is still missing was not installed.
still=()
for p in "${missing[@]}"; do installed "$p" || still+=("$p"); done
if [ ${#still[@]} -gt 0 ]; then
  missing=("${still[@]}")
  command_line="apt-get install -y --no-install-recommends ${missing[*]}"
  cannot "apt-get did not install them"
fi
exit 0
