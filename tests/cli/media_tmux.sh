#!/bin/bash
# Changing disks in a real terminal (tmux, 80x26: one row below the screen). The demo's
# two floppies install with F12 and Ctrl+F4 while the title and the row below the screen
# name the disk in the drive and the keys; a product of three disks made by redlib dist
# installs by `cd DISK1 && dorvant` (its sibling disks are the next media of A:) with F12
# alone; a media key on a drive with one medium says so until the next key. The user's
# title is back after each run.
#
#   media_tmux.sh PROGRAM BUILD_DIR
set -u
export LC_ALL=C.UTF-8  # the pane is read as UTF-8 characters
PROGRAM=$(realpath "$1")
REDLIB=$(realpath "$2")/redlib
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/tmux_harness.bash"
tmux_setup media_tmux
HINT="Ctrl+F4/F12: next disk"

# runner DIR ARGS...: the program runs in DIR; the exit code lands in $WORK/exit.
cat >"$WORK/runner" <<RUNNER
cd "\$1" || exit 1
shift
"$PROGRAM" "\$@" 2>"$WORK/stderr"
echo \$? >"$WORK/exit"
RUNNER

run_in() {  # run_in DIR ARGS...
  rm -f "$WORK/exit" "$WORK/stderr"
  tmux -S "$SOCK" send-keys -t t "clear; bash $WORK/runner $*" Enter
}
key() { tmux -S "$SOCK" send-keys -t t "$@"; }
last_row() { pane | sed -n 26p; }

check_end() {  # check_end WHAT EXPECTED_EXIT
  if ! await_files "$WORK/exit"; then
    fail "$1: the program did not end; screen: $(pane)"
    return
  fi
  [ "$(cat "$WORK/exit")" = "$2" ] || fail "$1: exit code $(cat "$WORK/exit"), expected $2; stderr: $(cat "$WORK/stderr")"
  await_title "$USER_TITLE" || fail "$1: the user's title is not back: '$(title)'"
}

# At a prompt for a disk: the title and the row below the screen name the disk in the
# drive; after the media key, the next one.
change_disk() {  # change_disk WHAT KEY BEFORE AFTER
  await_title "A: $3 — $HINT" || fail "$1: title '$(title)', expected 'A: $3 — $HINT'"
  key "$2"
  await_title "A: $4 — $HINT" || fail "$1: after $2 the title is '$(title)', expected 'A: $4 — $HINT'"
  await "A: $4 — $HINT" || fail "$1: no hint below the screen: $(last_row)"
  [ "$(last_row)" = "A: $4 — $HINT" ] || fail "$1: the hint is not in the row below the screen: $(pane)"
  key Enter
}

start_shell 80 26
USER_TITLE=$(title)

# --- The demo's two floppies: F12, then Ctrl+F4 ---------------------------------------
mkdir "$WORK/demo"
cp -r "$SOURCE/examples/demo/A1" "$SOURCE/examples/demo/A2" "$WORK/demo/"
mkdir "$WORK/demo/C"
run_in "$WORK/demo" --floppy A=A1,A2 --drive C=C
if await "fortzufahren"; then
  key Enter
  await "Enter Text:" || fail "demo: no input box: $(pane)"
  key -l Anna
  await "Anna" || fail "demo: the name is not shown: $(pane)"
  key Enter
  await "Laufwerk C:" || fail "demo: no drive list: $(pane)"
  key Enter
  await "Unterverzeichnis" || fail "demo: no directory box: $(pane)"
  key Enter
  await "Programm" || fail "demo: no group list: $(pane)"
  key Down Space Down Space Enter
  await "Demo Diskette 2" || fail "demo: no prompt for disk 2: $(pane)"
  change_disk "demo disk 2" F12 "A1 (1/2)" "A2 (2/2)"
  await "Demo Diskette 1" || fail "demo: no prompt for disk 1: $(pane)"
  change_disk "demo disk 1" C-F4 "A2 (2/2)" "A1 (1/2)"
  await "Danke, Anna!" || fail "demo: no finish text: $(pane)"
  key Enter
else
  fail "demo: did not start: $(pane)"
fi
check_end demo 0
cmp -s "$SOURCE/examples/demo/src/HANDBUCH.TXT" "$WORK/demo/C/DEMO/HANDBUCH/HANDBUCH.TXT" ||
  fail "demo: the manual split over both disks was not installed whole"

# --- Three disks of redlib dist, started in DISK1 without drive options ---------------
mkdir "$WORK/prod"
head -c 400000 /dev/urandom >"$WORK/prod/BIG.DAT"
for _ in $(seq 3000); do printf 'Read me first.\r\n'; done >"$WORK/prod/README.TXT"
printf '@DEFINEPROJECT\r\n@NAME = "Tool"\r\n@VERSION = "2.1"\r\n@OUTDRIVE = C\r\n@SUBDIR = "\\\\TOOL"\r\n@ENDPROJECT\r\n/* redlib dist: disks */\r\n@FINISH\r\n@ENDFINISH\r\n' >"$WORK/script.dat"
"$REDLIB" dist --size 180K --name Tool --version 2.1 --script "$WORK/script.dat" "$WORK/prod" "$WORK/out" >/dev/null ||
  fail "redlib dist failed"
[ -d "$WORK/out/DISK3" ] && [ ! -d "$WORK/out/DISK4" ] || fail "the product is not on three disks: $(ls "$WORK/out")"
run_in "$WORK/out/DISK1"
if await "Tool Disk 2"; then
  change_disk "disk 2" F12 "DISK1 (1/3)" "DISK2 (2/3)"
  await "Tool Disk 3" || fail "no prompt for disk 3: $(pane)"
  change_disk "disk 3" F12 "DISK2 (2/3)" "DISK3 (3/3)"
  await "Tool Disk 1" || fail "no prompt for disk 1 again: $(pane)"
  change_disk "disk 1" F12 "DISK3 (3/3)" "DISK1 (1/3)"
else
  fail "three disks: no prompt for disk 2: $(pane); stderr: $(cat "$WORK/stderr" 2>/dev/null)"
fi
check_end "three disks" 0
for f in BIG.DAT README.TXT; do
  cmp -s "$WORK/prod/$f" "$WORK/xdg/dorvant/C/TOOL/$f" || fail "three disks: $f not installed byte for byte"
done

# --- A media key where no drive holds a second medium ---------------------------------
mkdir "$WORK/one"
cp -r "$SOURCE/tests/cli/fixtures/planning_demo"/* "$WORK/one/"
run_in "$WORK/one" --floppy A=A --drive C=C
if await "fortzufahren"; then
  key F12
  await_title "A: has only one medium" || fail "one medium: title '$(title)'"
  await "A: has only one medium" || fail "one medium: no notice below the screen: $(pane)"
  key Enter
  await "Enter Text:" || fail "one medium: the key after the notice was not read: $(pane)"
  await_title "$USER_TITLE" || fail "one medium: the notice stays in the title: '$(title)'"
  [ -z "$(last_row)" ] || fail "one medium: the notice stays below the screen: $(last_row)"
  key Escape
  await "Ausführung unterbrochen." || fail "one medium: Esc did not abort: $(pane)"
  key Enter
else
  fail "one medium: did not start: $(pane)"
fi
check_end "one medium" 3

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
