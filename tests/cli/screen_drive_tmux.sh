#!/bin/bash
# The input-drive question in a real terminal (tmux): no script on the empty floppy A:
# and none on C:, so the first screen asks for the input drive. It must be drawn with the
# code page's block and box-drawing glyphs, Esc must lead to the abort notice and a key
# there to exit code 3 (the user aborted), and the terminal must afterwards be in exactly the modes it had
# before. Also: a burst of keys and unknown sequences sent at once, and a closed stdin
# (refused as a usage error naming --keys).
#
#   screen_drive_tmux.sh PROGRAM [BUILD_DIR]
set -u
export LC_ALL=C.UTF-8  # the pane is read as UTF-8 characters
PROGRAM=$(realpath "$1")
source "$(dirname "$0")/tmux_harness.bash"
tmux_setup screen_drive_tmux
mkdir -p "$WORK/run/EMPTY" "$WORK/run/DIR2"

# The shell in the pane is not interactive towards the program's run: the runner records
# the terminal modes before and after, the exit code and stderr.
start_shell 100 30
cat >"$WORK/runner" <<RUNNER
cd "$WORK/run" || exit 1
stty -a >"$WORK/stty.before"
if [ -n "\${CLOSE_STDIN:-}" ]; then
  "$PROGRAM" --floppy A=EMPTY --drive C=DIR2 2>"$WORK/stderr" <&-
else
  "$PROGRAM" --floppy A=EMPTY --drive C=DIR2 2>"$WORK/stderr"
fi
echo \$? >"$WORK/exit"
stty -a >"$WORK/stty.after"
RUNNER

run_program() {  # run_program [close-stdin]
  rm -f "$WORK/exit" "$WORK/stty.before" "$WORK/stty.after" "$WORK/stderr"
  tmux -S "$SOCK" send-keys -t t "clear; CLOSE_STDIN=${1:-} bash $WORK/runner; clear" Enter
}

await_exit() { await_files "$WORK/exit" "$WORK/stty.after"; }

check_end() {  # check_end WHAT EXPECTED_EXIT
  if ! await_exit; then
    fail "$1: the program did not end; screen: $(pane)"
    return
  fi
  [ "$(cat "$WORK/exit")" = "$2" ] || fail "$1: exit code $(cat "$WORK/exit"), expected $2; stderr: $(cat "$WORK/stderr")"
  cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
    fail "$1: terminal modes changed: $(diff "$WORK/stty.before" "$WORK/stty.after")"
  pane | grep -q '█' && fail "$1: the program's screen is still shown after it ended"
}

# --- The drive question, Esc, the abort notice, a key -------------------------------
run_program
if await "Laufwerk C:"; then
  screen=$(pane)
  for text in "DORVANT.EXE konnte nicht die zu installierende Software finden." \
    "Bitte wähle das EINGABE Laufwerk:" "█  Laufwerk A:█" "█  Laufwerk C:█" \
    "Das EINGABE Laufwerk beinhaltet normaler weise die" \
    "▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄" \
    "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"; do
    grep -qF -- "$text" <<<"$screen" || fail "drive question: no '$text' on the screen: $screen"
  done
  # The list's frame: 15 columns from column 33 (0-based), on rows 6 and 9.
  top=$(sed -n 7p <<<"$screen") bottom=$(sed -n 10p <<<"$screen")
  [ "${top:32:17}" = " ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄ " ] || fail "drive question: list frame top: $top"
  [ "${bottom:32:17}" = " ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ " ] || fail "drive question: list frame bottom: $bottom"
  tmux -S "$SOCK" send-keys -t t Escape
  if await "Ausführung unterbrochen."; then
    screen=$(pane)
    for text in "╔════════════════════ DRÜCKE BELIEBIGE TASTE ══════════════════════╗" \
      "║ Ausführung unterbrochen." "Drücke beliebige Taste, um zum Betriebssystem zurückzukehren ... ║" \
      "╚══════════════════════════════════════════════════════════════════╝"; do
      grep -qF -- "$text" <<<"$screen" || fail "abort notice: no '$text' on the screen: $screen"
    done
    tmux -S "$SOCK" send-keys -t t Enter
  else
    fail "Esc did not bring the abort notice: $(pane)"
  fi
else
  fail "the drive question did not come: $(pane)"
fi
check_end "drive question" 3

# --- Keys and unknown sequences faster than the program reads them -------------------
run_program
if await "Laufwerk C:"; then
  burst=""
  for _ in $(seq 50); do burst+=$'\e[B\e[A\e[99~\e[200;3zq\e[1;9X\eOZ'; done
  tmux -S "$SOCK" send-keys -t t -l "$burst"
  sleep 0.5
  pane | grep -qF "█  Laufwerk A:█" || fail "burst: the list is gone: $(pane)"
  tmux -S "$SOCK" send-keys -t t Escape
  await "Ausführung unterbrochen." || fail "burst: Esc after the burst did not abort: $(pane)"
  tmux -S "$SOCK" send-keys -t t Enter
else
  fail "burst: the drive question did not come: $(pane)"
fi
check_end burst 3

# --- Closed stdin: no keyboard, so no terminal mode is touched ------------------------
run_program close
check_end "closed stdin" 2
grep -q -- '--keys' "$WORK/stderr" || fail "closed stdin: stderr: $(cat "$WORK/stderr")"

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
