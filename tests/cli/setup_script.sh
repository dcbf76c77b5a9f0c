#!/bin/bash
# The set-up step of scripts/demo.sh, scripts/test.sh and .ci/run (scripts/setup.sh) on a
# machine where packages are missing: the machine is simulated by stand-ins for
# dpkg-query, apt-get, sudo and id on a PATH that holds nothing else the step could use,
# so that what it installs, how, what it says and its exit code can be checked here.
#   usage: setup_script.sh DORVANT_BIN BUILD_DIR
set -u
setup=$(cd "$(dirname "$0")/../../scripts" && pwd)/setup.sh
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL $*"; fail=1; }

mkdir "$work/tools"
for t in mktemp rm tail sed grep cat; do ln -s "$(command -v "$t")" "$work/tools/$t"; done
cat >"$work/tools/dpkg-query" <<'EOF'
#!/bin/bash
# dpkg-query -W -f=FORMAT PACKAGE: installed when the package is in the state file.
grep -qx -- "${!#}" "$FAKE/installed" && printf 'install ok installed'
EOF
cat >"$work/tools/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $* (uid $(id -u))" >>"$FAKE/calls"
[ -e "$FAKE/apt-fails" ] && { echo "E: Unable to locate package"; exit 100; }
if [ "$1" = install ]; then
  for p in "$@"; do
    case $p in -*|install) ;; *) [ -e "$FAKE/apt-ignores" ] || echo "$p" >>"$FAKE/installed" ;; esac
  done
fi
exit 0
EOF
cat >"$work/tools/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$FAKE/calls"
[ "$1" = -n ] && shift
FAKE_UID=0 "$@"
EOF
cat >"$work/tools/id" <<'EOF'
#!/bin/bash
echo "$FAKE_UID"
EOF
# A luit command of its own (older releases ship it in x11-utils): the luit package is
# wanted only where no luit is there.
printf '#!/bin/sh\n' >"$work/tools/luit"
chmod +x "$work/tools"/*

all=(g++ cmake make libgtest-dev libgmock-dev python3 tmux locales attr lhasa mtools libarchive-dev)
# run NAME PROFILE UID MISSING TOOLS_LEFT_OUT [apt-fails|apt-ignores]: one machine.
run() {
  local name=$1 profile=$2 uid=$3 missing=$4 left_out=$5 quirk=${6:-}
  dir="$work/$name"
  mkdir -p "$dir/bin"
  for t in "$work/tools"/*; do
    case " $left_out " in *" $(basename "$t") "*) ;; *) ln -s "$t" "$dir/bin/" ;; esac
  done
  : >"$dir/calls"
  : >"$dir/installed"
  for p in "${all[@]}"; do
    case " $missing " in *" $p "*) ;; *) echo "$p" >>"$dir/installed" ;; esac
  done
  [ -n "$quirk" ] && touch "$dir/$quirk"
  FAKE=$dir FAKE_UID=$uid PATH="$dir/bin" TMPDIR="$dir" "$bash" "$setup" "$profile" >"$dir/out" 2>&1 </dev/null
  code=$?
}
expect() {  # expect WHAT CODE OUT_PATTERN CALLS: exit code, output ("": none) and commands of the last run
  [ "$code" = "$2" ] || bad "$1: exit code $code: $(cat "$dir/out")"
  if [ -z "$3" ]; then [ ! -s "$dir/out" ] || bad "$1: says something: $(cat "$dir/out")"
  else grep -Eq -- "$3" "$dir/out" || bad "$1: output: $(cat "$dir/out")"; fi
  [ "$(cat "$dir/calls")" = "$4" ] || bad "$1: commands run: $(cat "$dir/calls")"
  [ -z "$(find "$dir" -name 'dorvant-setup.*')" ] || bad "$1: the log stays behind"
}

run complete test 1000 "" "sudo"
expect "nothing missing" 0 "" ""

run demo-without-libs demo 1000 "libarchive-dev mtools lhasa tmux" "sudo apt-get"
expect "the demo needs only the compiler and cmake" 0 "" ""

run as-root test 0 "libarchive-dev mtools" "sudo"
expect "as root" 0 '^setup: installing mtools libarchive-dev$' \
  "apt-get update -q (uid 0)
apt-get install -y -q --no-install-recommends mtools libarchive-dev (uid 0)"
[ "$(wc -l <"$dir/out")" = 1 ] || bad "as root: more than one line: $(cat "$dir/out")"

run through-sudo demo 1000 "cmake" ""
expect "through sudo" 0 '^setup: installing cmake \(through sudo\)$' \
  "sudo -n apt-get update -q
apt-get update -q (uid 0)
sudo -n apt-get install -y -q --no-install-recommends cmake
apt-get install -y -q --no-install-recommends cmake (uid 0)"

run no-sudo test 1000 "tmux lhasa" "sudo"
expect "neither root nor sudo" 1 \
  '^setup: install them with: sudo apt-get update && sudo apt-get install -y --no-install-recommends tmux lhasa$' ""
grep -q '^setup: missing packages: tmux lhasa (not root, and no sudo)$' "$dir/out" || bad "no sudo: names: $(cat "$dir/out")"

run no-luit test 0 "" "luit"
expect "no luit command" 0 '^setup: installing luit$' \
  "apt-get update -q (uid 0)
apt-get install -y -q --no-install-recommends luit (uid 0)"

run no-apt test 0 "g++" "apt-get"
expect "no apt-get" 1 '^setup: missing packages: g\+\+ \(no apt-get here\)$' ""

run apt-fails test 0 "attr" "" apt-fails
expect "apt-get fails" 1 '^setup: missing packages: attr \(apt-get failed\)$' "apt-get update -q (uid 0)"
grep -q 'E: Unable to locate package' "$dir/out" || bad "apt-get fails: its output is not shown"

run apt-ignores test 0 "attr" "" apt-ignores
expect "apt-get installs nothing" 1 '^setup: missing packages: attr \(apt-get did not install them\)$' \
  "apt-get update -q (uid 0)
apt-get install -y -q --no-install-recommends attr (uid 0)"

run no-dpkg test 1000 "g++" "dpkg-query apt-get sudo"
expect "not Debian" 0 '^setup: not a Debian system' ""

run bad-profile all 0 "" ""
expect "an unknown step" 2 '^usage: ' ""

# The README's commands and CI take this step first and stop when it fails, before they
# build anything.
top=$(cd "$(dirname "$setup")/.." && pwd)
for t in bash dirname; do ln -s "$(command -v "$t")" "$work/tools/$t"; done
for cmd in scripts/demo.sh scripts/test.sh .ci/run; do
  run "cmd-${cmd//\//-}" test 1000 "g++" "sudo"
  FAKE=$dir FAKE_UID=1000 PATH="$dir/bin" TMPDIR="$dir" "$bash" "$top/$cmd" >"$dir/out" 2>&1 </dev/null
  code=$?
  expect "$cmd without g++" 1 '^setup: missing packages: g\+\+ \(not root, and no sudo\)$' ""
  ! grep -q '^---' "$dir/out" || bad "$cmd went on after the set-up failed: $(cat "$dir/out")"
done

[ "$fail" = 0 ] && echo ok
exit "$fail"
