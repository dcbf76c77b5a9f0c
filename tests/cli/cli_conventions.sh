#!/bin/bash
# The command-line conventions of both programs, as GNU tools keep them: help and version
# on stdout with exit code 0, every error on stderr prefixed with the program's name,
# usage errors with exit code 2, and output that cannot be written is a failure.
#   usage: cli_conventions.sh DORVANT_BIN BUILD_DIR
set -u
dorvant=$(realpath "$1")
redlib=$(realpath "$2/redlib")
fx=$(cd "$(dirname "$0")/../press/fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_DATA_HOME="$work/xdg" TMPDIR="$work/tmp"
mkdir tmp
touch file
fail=0
bad() { echo "FAIL $*"; fail=1; }

# Each row: exit code | stream the text is on (the other one must stay empty; "any":
# no check of the other) | extended regular expression on that stream | command line
# (words split on blanks; PROG is the program, FX the fixture libraries, W the scratch
# directory).
rows=(
  "0|out|^usage: redlib COMMAND|redlib --help"
  "0|out|^usage: redlib COMMAND|redlib -h"
  "0|out|^usage: redlib COMMAND|redlib help"
  "0|out|^usage: redlib extract \[-C DIR\]|redlib help extract"
  "0|out|^usage: redlib list LIB|redlib list --help"
  "0|out|^usage: redlib extract|redlib extract -C W --help"
  "0|out|--script FILE|redlib dist --help"
  "0|out|^redlib \(DORVANT\) [0-9]+\.[0-9]+\.[0-9]+$|redlib --version"
  "2|err|^redlib: no command given$|redlib"
  "2|err|^redlib: unknown command 'frob'$|redlib frob"
  "2|err|^usage: redlib COMMAND|redlib frob"
  "2|err|^redlib: unknown option --frob$|redlib --frob"
  "2|err|^redlib: unknown command 'frob'$|redlib help frob"
  "2|err|^redlib list: no library given$|redlib list"
  "2|err|^usage: redlib list LIB|redlib list"
  "2|err|^redlib test: unknown option -x$|redlib test -x FX/SAMPLE.RED"
  "2|err|^redlib extract: option -C needs a value$|redlib extract -C"
  "2|err|^redlib pack: no archive given|redlib pack W/X.RED"
  "2|err|^redlib create: no file given$|redlib create W/X.RED"
  "2|err|^redlib add: unknown option -q$|redlib add -q W/X.RED W/f"
  "2|err|^redlib dist: --version is required$|redlib dist --size 1.44M --name Demo W/p W/o"
  "2|err|^redlib dist: --size is required$|redlib dist --name Demo --version 1 W/p W/o"
  "2|err|^redlib dist: unknown disk size 3M$|redlib dist --size 3M --name Demo --version 1 W/p W/o"
  "2|err|^usage: redlib dist|redlib dist"
  "1|any|^redlib: .*/none.RED: .*cannot open the library: No such file or directory$|redlib list W/none.RED"
  "1|any|^redlib: .*/none.RED: .*cannot open the library: No such file or directory$|redlib test W/none.RED"
  "1|any|^redlib: .*/none.RED: .*cannot open the library: No such file or directory$|redlib extract -C W/x W/none.RED"
  "0|out|^SPLIT\.BIN +1 |redlib list FX/DISK1.RED FX/DISK2.RED FX/DISK3.RED"
  "0|out|^usage: dorvant \[HOST OPTIONS\]|dorvant --help"
  "0|out|^dorvant [0-9]+\.[0-9]+\.[0-9]+$|dorvant --version"
  "2|err|^dorvant: unknown option --frob$|dorvant --frob"
  "2|err|^dorvant: not a directory: .*/file$|dorvant --drive C=W/file"
  "2|err|^dorvant: no such directory: .*/none$|dorvant --drive C=W/none"
  "2|err|^dorvant: cannot write --plan .*/none/plan.json: no such directory|dorvant --plan W/none/plan.json --keys {Enter}"
  "2|err|^dorvant: cannot write --plan .*: is a directory$|dorvant --plan W/ --dry-run --keys {Enter}"
  "2|err|^dorvant: standard input is not a terminal|dorvant -h"
)

for row in "${rows[@]}"; do
  IFS='|' read -r want stream pattern line <<<"$row"
  line=${line//FX/$fx}
  line=${line//W\//$work\/}
  read -r -a words <<<"$line"
  prog=${words[0]}
  words[0]=${!prog}
  "${words[@]}" >out 2>err </dev/null
  code=$?
  what="$row"
  [ "$code" = "$want" ] || bad "$what: exit code $code (stderr: $(head -c 300 err))"
  if [ "$stream" = any ]; then
    grep -Eq -- "$pattern" out err || bad "$what: no line matches"
  else
    other=$([ "$stream" = out ] && echo err || echo out)
    grep -Eq -- "$pattern" "$stream" || bad "$what: no line of std$stream matches: $(head -c 300 "$stream")"
    [ ! -s "$other" ] || bad "$what: std$other is not empty: $(head -c 300 "$other")"
  fi
done

# A failing run creates nothing: not even the default C: drive (the rows above ran
# without a drive option).
[ ! -e "$work/xdg" ] || bad "failing runs left $(find "$work/xdg")"
# ... but what it made stays for the next run when something was put into it.
mkdir -p xdg/dorvant/C/KEEP
"$dorvant" -h >/dev/null 2>&1 </dev/null
[ -d xdg/dorvant/C/KEEP ] || bad "a failing run removed a default C: that holds something"
rm -rf xdg

# The help lists the whole key notation and tells how to change disks in the terminal;
# each key it names is one the keys accept.
"$dorvant" --help >help
for text in "Ctrl+F4 (or F12" "{Ctrl+C} is the DOS break" "{{ for a literal {"; do
  grep -qF -- "$text" help || bad "dorvant --help does not say: $text"
done
keys=$(grep -o '{[A-Za-z0-9+ ]*}' help | grep -v '^{DIR}$' | sort -u)
for key in {Esc} {Enter} {Tab} {Space} {Bksp} {Up} {Down} {Left} {Right} {Home} {End} {PgUp} \
  {PgDn} {Ins} {Del} {F1} {F10} {Ctrl+Left} {Ctrl+Right} {Ctrl+Home} {Ctrl+End} {Ctrl+A} \
  {Ctrl+Z} {Ctrl+C} {Ctrl+F4} {F12} "{Swap A}" "{Eject A}" "{Insert A N}"; do
  grep -qxF -- "$key" <<<"$keys" || bad "dorvant --help does not list $key"
done
mkdir -p a1 a2 c
while read -r key; do
  [ "$key" = "{Insert A N}" ] && key="{Insert A 2}"
  "$dorvant" --floppy A=a1,a2 --drive C=c --dry-run --keys "$key" >/dev/null 2>err </dev/null
  [ $? != 2 ] || bad "the keys refuse $key of the help: $(cat err)"
done <<<"$keys"

# Errors and warnings go to stderr, each line with the program's name: the damage
# reports of list, test and extract too, while their results stay on stdout.
head -c 100 "$fx/SAMPLE.RED" >cut.RED
for cmd in list test "extract -C $work/x"; do
  # shellcheck disable=SC2086
  "$redlib" $cmd cut.RED >out 2>err
  [ $? = 1 ] || bad "redlib $cmd of a cut library: exit code 1"
  [ -s err ] && ! grep -qv '^redlib: ' err || bad "redlib $cmd: stderr lines without the name: $(cat err)"
  ! grep -q 'cut.RED' out || bad "redlib $cmd: a damage report on stdout: $(cat out)"
done

# Help and version that cannot be written (a full device) are failures.
for line in "redlib --help" "redlib --version" "redlib help list" "redlib list --help" \
  "dorvant --help" "dorvant --version"; do
  read -r -a words <<<"$line"
  prog=${words[0]}
  words[0]=${!prog}
  "${words[@]}" >/dev/full 2>err </dev/null
  [ $? -ne 0 ] || bad "$line >/dev/full: exit code 0"
  grep -q "^$prog: write error" err || bad "$line >/dev/full: no error message"
done

[ "$fail" = 0 ] && echo ok
exit "$fail"
