#!/bin/bash
# Runs the program in a real terminal (tmux): it must draw in the alternate screen,
# read keys in raw mode (Ctrl-C reaches it as the DOS break) and give the terminal back
# in its normal mode; a terminal too small shows a notice until it is enlarged.
#
#   tty_tmux.sh PROGRAM [BUILD_DIR]
#
# The scenario can be changed through the environment:
#   TTY_TMUX_ARGS    arguments for the program (default: none, in an empty directory)
#   TTY_TMUX_READY   text that shows the program is up (default: the frame block █)
#   TTY_TMUX_KEYS    tmux key names sent one step at a time, "|" between steps
#                    (default: "C-c|j": break, then yes to the abort question)
#   TTY_TMUX_WAITS   text awaited before each step, "|" between (default "█|(J/N)")
#   TTY_TMUX_EXIT    expected exit code (default 3: the user aborted)
set -u
PROGRAM=$(realpath "$1")
source "$(dirname "$0")/tmux_harness.bash"
tmux_setup tty_tmux
mkdir -p "$WORK/run"

# The program runs under a non-interactive shell, which leaves the terminal modes as
# the program left them (an interactive shell would repair them after a signal).
cat >"$WORK/runner" <<RUNNER
cd "$WORK/run" || exit 1
bash -c 'echo \$\$ >"$WORK/pid"; exec "\$0" "\$@"' "$PROGRAM" \${TTY_TMUX_ARGS:-} 2>"$WORK/stderr"
echo \$? >"$WORK/exit"
stty -a >"$WORK/stty"
RUNNER

run_program() {
  rm -f "$WORK/exit" "$WORK/stty" "$WORK/pid"
  tmux -S "$SOCK" send-keys -t t "TTY_TMUX_ARGS='${TTY_TMUX_ARGS:-}' bash $WORK/runner; clear" Enter
}

await_exit() { await_files "$WORK/exit" "$WORK/stty"; }
check_terminal_restored() { check_modes_restored "$1" "$WORK/stty"; }

# --- The scenario in a terminal of 100x30 -------------------------------------------
start_shell 100 30
run_program
IFS='|' read -r -a KEYS <<<"${TTY_TMUX_KEYS:-C-c|j}"
IFS='|' read -r -a WAITS <<<"${TTY_TMUX_WAITS:-█|(J/N)}"
await "${TTY_TMUX_READY:-█}" || fail "the program did not draw: $(pane | head -5)"
# Unknown escape sequences must be ignored.
tmux -S "$SOCK" send-keys -t t -l $'\e[99~\e[200;3z'
for i in "${!KEYS[@]}"; do
  await "${WAITS[$i]:-}" || fail "step $i: no '${WAITS[$i]:-}' on the screen"
  tmux -S "$SOCK" send-keys -t t "${KEYS[$i]}"
done
if await_exit; then
  [ "$(cat "$WORK/exit")" = "${TTY_TMUX_EXIT:-3}" ] ||
    fail "exit code $(cat "$WORK/exit"), expected ${TTY_TMUX_EXIT:-3}; stderr: $(cat "$WORK/stderr")"
  check_terminal_restored scenario
  # Back on the main screen: the shell's own line is visible, not the program's screen.
  pane | grep -q '█' && fail "the program's screen is still shown after it ended"
else
  fail "the program did not end; screen: $(pane)"
fi

# --- A terminal smaller than 80x24 shows a notice until it is enlarged ----------------
start_shell 70 20
run_program
if await "enlarge the window to 80×24"; then
  tmux -S "$SOCK" send-keys -t t j  # typed blind: must not answer anything
  tmux -S "$SOCK" resize-window -t t -x 100 -y 30
  await "${TTY_TMUX_READY:-█}" || fail "small terminal: no picture after enlarging: $(pane)"
  tmux -S "$SOCK" send-keys -t t C-c
  await "(J/N)" || fail "small terminal: no break question: $(pane)"
  tmux -S "$SOCK" send-keys -t t j
  if await_exit; then
    check_terminal_restored "small terminal"
  else
    fail "small terminal: the program did not end; screen: $(pane)"
  fi
else
  fail "small terminal: no notice; screen: $(pane)"
fi

# --- A fatal signal gives the terminal back ------------------------------------------
start_shell 100 30
run_program
if await "${TTY_TMUX_READY:-█}"; then
  kill -TERM "$(cat "$WORK/pid")"
  if await_exit; then
    [ "$(cat "$WORK/exit")" = 143 ] || fail "SIGTERM: exit code $(cat "$WORK/exit"), expected 143 (ended by the signal)"
    check_terminal_restored SIGTERM
  else
    fail "SIGTERM: the program did not end"
  fi
else
  fail "SIGTERM: the program did not draw"
fi

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
