#!/bin/bash
# Job control in a real terminal (tmux, 80x24): after Ctrl+Z, bg (the program is stopped
# again when it reaches for the terminal in the background) and fg, and after a start
# with & and fg, the keyboard is in raw mode: a key typed reaches the input field at once
# and is not echoed. The terminal's modes are back in the end.
#
#   jobs_tmux.sh PROGRAM [BUILD_DIR]
set -u
export LC_ALL=C.UTF-8  # the pane is read as UTF-8 characters
PROGRAM=$(realpath "$1")
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/tmux_harness.bash"
tmux_setup jobs_tmux

cat >"$WORK/runner" <<RUNNER
rm -rf "$WORK/demo" && cp -r "$SOURCE/tests/cli/fixtures/planning_demo" "$WORK/demo" && cd "$WORK/demo" || exit 1
"$PROGRAM" --floppy A=A --drive C=C 2>"$WORK/stderr"
echo \$? >"$WORK/exit"
stty -a >"$WORK/stty"
RUNNER

key() { tmux -S "$SOCK" send-keys -t t "$@"; }
run_program() {  # run_program [&]
  rm -f "$WORK/exit" "$WORK/stty" "$WORK/stderr"
  key "clear; bash $WORK/runner ${1:-}" Enter
}

# The shell tells at once when a job stops (set -b), so that the test can wait for it.
start_shell 80 24
key "set -b" Enter

# The input box with a key typed: it must be shown in the field (raw mode: no Enter needed).
check_raw() {  # check_raw WHAT TEXT
  key -l "$2"
  await "║  $2" || fail "$1: the key did not reach the field (cooked mode?): $(pane)"
}

# The job stopped again: the shell's notice (set -b) after the screen was cleared, and
# the reason the shell gives for it: the terminal. Whether the program is held up as it
# sets its modes again (tty output) or as it reads a key first (tty input) depends on
# where the continue finds it; either way fg gives it the terminal back, which the
# checks after fg see.
await_stopped_at_terminal() {  # await_stopped_at_terminal WHAT
  await "Stopped" || { fail "$1: the program in the background was not stopped: $(pane)"; return 1; }
  key "jobs -l" Enter
  await "Stopped (tty" || fail "$1: not stopped at the terminal: $(pane)"
}

# Ctrl+Z stopped the job: the program itself is stopped, and the shell says so. The
# runner stops at once and the shell may tell it while the program is still giving the
# terminal back, so that the notice goes to the program's screen and is gone with it:
# the shell is asked again on its own screen.
await_job_stopped() {
  local program=""
  for _ in $(seq 100); do
    program=$(pgrep -P "$(pgrep -f "bash $WORK/runner" | head -1)" 2>/dev/null | head -1)
    [ -n "$program" ] && [ "$(cut -d' ' -f3 "/proc/$program/stat" 2>/dev/null)" = T ] && break
    program=""
    sleep 0.1
  done
  [ -n "$program" ] || return 1
  await "Stopped" 10 && return 0
  key "clear; jobs" Enter
  await "Stopped"
}

abort_and_end() {  # abort_and_end WHAT
  key Enter
  await "Laufwerk C:" || fail "$1: no drive list: $(pane)"
  key Escape
  await "Ausführung unterbrochen." || fail "$1: Esc did not abort: $(pane)"
  key Enter
  if await_files "$WORK/exit" "$WORK/stty"; then
    [ "$(cat "$WORK/exit")" = 3 ] || fail "$1: exit code $(cat "$WORK/exit"), expected 3"
    check_modes_restored "$1" "$WORK/stty"
  else
    fail "$1: the program did not end: $(pane)"
  fi
}

# --- Ctrl+Z, bg, fg ----------------------------------------------------------------------
run_program
if await "fortzufahren"; then
  key Enter
  await "Enter Text:" || fail "bg: no input box: $(pane)"
  check_raw "before Ctrl+Z" "Ann"
  key C-z
  await_job_stopped || fail "bg: Ctrl+Z did not stop the program: $(pane)"
  key "clear; bg" Enter
  await_stopped_at_terminal bg
  key "clear; fg" Enter
  await "Enter Text:" || fail "bg: fg brought no picture: $(pane)"
  key -l "a"
  await "║  Anna" || fail "bg: after fg the key did not reach the field (cooked mode?): $(pane)"
  pane | grep -qF "Anna^" && fail "bg: keys are echoed: $(pane)"
  abort_and_end "bg and fg"
else
  fail "bg: the demo did not start: $(pane)"
fi

# --- Started with &, then fg ----------------------------------------------------------
run_program "&"
if await_stopped_at_terminal "&"; then
  key "clear; fg" Enter
  if await "fortzufahren"; then
    key Enter
    await "Enter Text:" || fail "&: no input box: $(pane)"
    check_raw "started with &" "Zoe"
    abort_and_end "started with &"
  else
    fail "&: fg brought no picture: $(pane)"
  fi
else
  fail "&: the program in the background was not stopped at the terminal: $(pane)"
fi

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
