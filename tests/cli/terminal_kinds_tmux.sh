#!/bin/bash
# Terminals as they come (tmux): without an alternate screen the picture is gone when the
# program ends; TERM=dumb is refused with a line naming --keys; a key sequence split by a
# pause of 60 ms is one key; the keypad in application mode types its keys; a paste
# goes into the input field as text (its line end is not Enter); a window of 40x12 shows
# a notice that fits it.
#
#   terminal_kinds_tmux.sh PROGRAM [BUILD_DIR]
set -u
export LC_ALL=C.UTF-8  # the pane is read as UTF-8 characters
PROGRAM=$(realpath "$1")
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/tmux_harness.bash"
tmux_setup terminal_kinds_tmux

# The program's stderr goes to the pane, as a user sees it; the exit code follows.
cat >"$WORK/runner" <<RUNNER
rm -rf "$WORK/demo" && cp -r "$SOURCE/tests/cli/fixtures/planning_demo" "$WORK/demo" && cd "$WORK/demo" || exit 1
"$PROGRAM" --floppy A=A --drive C=C
echo "exit=\$?"
RUNNER

key() { tmux -S "$SOCK" send-keys -t t "$@"; }
run_program() {  # run_program [ENV=VALUE...]
  key "clear; $* bash $WORK/runner" Enter
}
to_input_box() {  # to_input_box WHAT
  await "fortzufahren" || { fail "$1: the demo did not start: $(pane)"; return 1; }
  key Enter
  await "Enter Text:" || { fail "$1: no input box: $(pane)"; return 1; }
}
abort() {  # abort WHAT: from the input box
  key Enter
  await "Laufwerk C:" || fail "$1: no drive list: $(pane)"
  key Escape
  await "Ausführung unterbrochen." || fail "$1: Esc did not abort: $(pane)"
  key Enter
  await "exit=3" || fail "$1: the program did not end with 3: $(pane)"
}

# --- No alternate screen: nothing of the picture is left above the shell prompt -------
start_shell 80 24
tmux -S "$SOCK" set-window-option -t t alternate-screen off >/dev/null
run_program
if to_input_box "no alternate screen"; then
  abort "no alternate screen"
  pane | grep -qE '█|║|▄|▀' && fail "no alternate screen: the picture stays after the end: $(pane)"
fi

# --- TERM=dumb -------------------------------------------------------------------------
start_shell 80 24
run_program TERM=dumb
if await "exit=2"; then
  pane | grep -qF -- "--keys" || fail "dumb: the refusal does not name --keys: $(pane)"
  [ "$(pane | grep -c 'dorvant:')" = 1 ] || fail "dumb: not one line: $(pane)"
  pane | grep -qE '█|\[\?|\[0;' && fail "dumb: the screen was drawn: $(pane)"
else
  fail "dumb: not refused with exit code 2: $(pane)"
fi

# --- Split sequence, keypad, paste -----------------------------------------------------
start_shell 80 24
run_program
if await "fortzufahren"; then
  key -l $'\eOM'  # keypad Enter in application mode
  if await "Enter Text:"; then
    key -l "Ana"
    await "║  Ana " || fail "keys: the name is not shown: $(pane)"
    # Left arrow with a pause after its first two bytes (a slow link), then a letter.
    key -l $'\e['
    sleep 0.06
    key -l "D"
    key -l "n"
    await "║  Anna " || fail "split: the sequence was not one key: $(pane)"
    key -l $'\eOF'  # End (normal cursor keys), then keypad 1 in application mode
    key -l $'\eOq'
    await "║  Anna1 " || fail "keypad: the digit was not typed: $(pane)"
    tmux -S "$SOCK" set-buffer -b p $' Lee\nX'
    tmux -S "$SOCK" paste-buffer -p -b p -t t
    await "║  Anna1 LeeX " || fail "paste: not typed into the field as text: $(pane)"
    pane | grep -qF "Enter Text:" || fail "paste: its line end was taken for Enter: $(pane)"
    abort "keys"
  else
    fail "keypad: keypad Enter did not answer the prompt: $(pane)"
  fi
else
  fail "keys: the demo did not start: $(pane)"
fi

# --- A window of 40x12: the notice fits it ---------------------------------------------
start_shell 40 12
run_program
if await "(it has 40×12)"; then
  pane | grep -qx "dorvant: enlarge the window to 80×24" || fail "40x12: the notice does not fit: $(pane)"
  tmux -S "$SOCK" resize-window -t t -x 80 -y 24
  if to_input_box "40x12, enlarged"; then abort "40x12, enlarged"; fi
else
  fail "40x12: no notice: $(pane)"
fi

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
