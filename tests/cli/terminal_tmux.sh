#!/bin/bash
# A planning demo (the dialogs of an installation, no disks) in a terminal as people have
# it (tmux, 80x24): every dialog is
# shown whole; shrinking the window to 60x20 shows a notice and growing it back the
# picture with what was typed; Ctrl+Z and fg give a working raw screen again; twelve
# Ctrl+C in a row bring one break question; the menu bar is shown on a bright background,
# not blinking. Then the same program with its output piped into cat still draws on the
# terminal.
#
#   terminal_tmux.sh PROGRAM [BUILD_DIR]
set -u
export LC_ALL=C.UTF-8  # the pane is read as UTF-8 characters
PROGRAM=$(realpath "$1")
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/tmux_harness.bash"
tmux_setup terminal_tmux

# The runner records the exit code and the terminal modes after the run.
cat >"$WORK/runner" <<RUNNER
rm -rf "$WORK/demo" && cp -r "$SOURCE/tests/cli/fixtures/planning_demo" "$WORK/demo" && cd "$WORK/demo" || exit 1
if [ -n "\${PIPED:-}" ]; then
  "$PROGRAM" --floppy A=A --drive C=C 2>"$WORK/stderr" | cat
  echo \${PIPESTATUS[0]} >"$WORK/exit"
else
  "$PROGRAM" --floppy A=A --drive C=C 2>"$WORK/stderr"
  echo \$? >"$WORK/exit"
fi
stty -a >"$WORK/stty"
RUNNER

run_program() {  # run_program [piped]
  rm -f "$WORK/exit" "$WORK/stty" "$WORK/stderr"
  tmux -S "$SOCK" send-keys -t t "clear; PIPED=${1:-} bash $WORK/runner" Enter
}

key() { tmux -S "$SOCK" send-keys -t t "$@"; }
cursor() { tmux -S "$SOCK" display -p -t t '#{cursor_x} #{cursor_y}'; }

check_end() {  # check_end WHAT EXPECTED_EXIT
  if ! await_files "$WORK/exit" "$WORK/stty"; then
    fail "$1: the program did not end; screen: $(pane)"
    return
  fi
  [ "$(cat "$WORK/exit")" = "$2" ] || fail "$1: exit code $(cat "$WORK/exit"), expected $2; stderr: $(cat "$WORK/stderr")"
  check_modes_restored "$1" "$WORK/stty"
}

# A dialog is whole when its top and bottom frame lines are on the screen with it.
check_whole() {  # check_whole WHAT TOP_FRAME_CHAR TEXT BOTTOM_FRAME_CHAR
  local screen
  screen=$(pane)
  local text_row top_row bottom_row
  text_row=$(grep -nF -- "$3" <<<"$screen" | head -1 | cut -d: -f1)
  top_row=$(grep -nF -- "$2" <<<"$screen" | cut -d: -f1 | awk -v t="${text_row:-0}" '$1 < t' | tail -1)
  bottom_row=$(grep -nF -- "$4" <<<"$screen" | cut -d: -f1 | awk -v t="${text_row:-0}" '$1 > t' | head -1)
  [ -n "$text_row" ] && [ -n "$top_row" ] && [ -n "$bottom_row" ] ||
    fail "$1: not shown whole: $screen"
  [ "$(wc -l <<<"$screen")" -le 24 ] || fail "$1: more than 24 rows"
}

# --- The demo in 80x24 ----------------------------------------------------------------
start_shell 80 24
run_program
if await "fortzufahren"; then
  check_whole "pause prompt" "╔" "fortzufahren ..." "╚"
  key Enter
  await "Enter Text:" || fail "no input box: $(pane)"
  check_whole "input box" "Enter Text:" "║" "╚"
  key -l "Anna"
  await "║  Anna  " || fail "the typed text is not shown: $(pane)"

  # Shrunk: a notice and no picture; a key typed meanwhile is not taken. Grown: all back.
  tmux -S "$SOCK" resize-window -t t -x 60 -y 20
  await "enlarge the window to 80×24" || fail "no notice at 60x20: $(pane)"
  pane | grep -q '█' && fail "the picture is still drawn at 60x20: $(pane)"
  key -l "X"
  sleep 0.2
  tmux -S "$SOCK" resize-window -t t -x 80 -y 24
  await "Wie heißt Du?" || fail "the picture did not come back: $(pane)"
  pane | grep -q "║  Anna  " || fail "the typed text is not back: $(pane)"
  pane | grep -q "AnnaX" && fail "a key typed under the notice was taken"

  # Ctrl+Z gives the terminal back and stops; fg takes it again in raw mode. The program
  # runs under the runner script in one job, so the shell may report the stop while the
  # program still shows its screen: the report then lands on that screen and goes with
  # it. What counts is that the program and its runner are stopped.
  key C-z
  stopped=""
  for _ in $(seq 300); do
    states=$(ps -o stat= -p "$(pgrep -d, -f "^$PROGRAM --floppy")" 2>/dev/null)
    if [ -n "$states" ] && ! grep -qv '^T' <<<"$states"; then stopped=1; break; fi
    sleep 0.1
  done
  [ -n "$stopped" ] || fail "Ctrl+Z did not stop the program: $(pane)"
  pane | grep -q '█' && fail "Ctrl+Z: the picture is still up: $(pane)"
  key "fg" Enter
  await "Wie heißt Du?" || fail "fg: no picture: $(pane)"
  key Left Left
  sleep 0.3
  [ "$(cursor)" = "7 4" ] || fail "fg: the arrows did not move the cursor ($(cursor)): $(pane)"
  pane | grep -qF '^[' && fail "fg: keys are echoed: $(pane)"
  key Enter

  await "Laufwerk C:" || fail "no drive list: $(pane)"
  check_whole "drive list" "▄▄▄" "Laufwerk A:" "▀▀▀"
  key Enter
  await "Unterverzeichnis" || fail "no directory box: $(pane)"
  check_whole "directory box" "Unterverzeichnis" "\\DEMO" "╚"
  key Enter

  await "Programm" || fail "no group list: $(pane)"
  check_whole "group list" "▄▄▄" "Programm" "▀▀▀"
  # The highlighted row (F0h): black on bright white, not blinking.
  bar=$(tmux -S "$SOCK" capture-pane -p -e -t t | grep -F "Programm")
  grep -qE $'\e\\[[0-9;]*107' <<<"$bar" || fail "menu bar not on a bright background: $(cat -v <<<"$bar")"
  grep -qE $'\e\\[([0-9;]*;)?5(;[0-9;]*)?m' <<<"$bar" && fail "menu bar blinks: $(cat -v <<<"$bar")"

  for _ in $(seq 12); do key C-c; done
  await "(J/N)" || fail "no break question: $(pane)"
  sleep 0.3
  [ "$(pane | grep -c '(J/N)')" = 1 ] || fail "more than one break question: $(pane)"
  key n
  sleep 0.2
  pane | grep -q '(J/N)' && fail "the break question is still up after N: $(pane)"
  key Down Space Enter
  await "Beliebige Taste" || fail "no finish text: $(pane)"
  key Enter
else
  fail "the demo did not start: $(pane)"
fi
check_end "demo" 0

# --- Output piped into cat: the screen is drawn on the terminal -----------------------
run_program piped
if await "fortzufahren"; then
  key Escape
  await "Ausführung unterbrochen." || fail "piped: Esc did not abort: $(pane)"
  key Enter
else
  fail "piped: nothing drawn: $(pane); stderr: $(cat "$WORK/stderr")"
fi
check_end "piped" 3

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
