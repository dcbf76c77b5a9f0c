# Shared pieces of the terminal tests that drive the program in tmux (sourced, not run:
# the .bash ending keeps it out of the test list).
#
#   tmux_setup NAME   skips the test (exit code 77) when tmux is missing; makes $WORK
#                     (removed at exit)
#   start_shell W H   a fresh non-login shell in a W x H terminal; $SOCK is its server
#   pane, await TEXT, fail MESSAGE   read the pane, wait up to 10 s for a text, record a failure
#   title, await_title TEXT          the pane's title (what the program set), waiting for it
#   await_files FILE..., check_modes_restored WHAT FILE   the end of a run

tmux_setup() {
  if ! command -v tmux >/dev/null; then
    echo "SKIP: tmux is not installed"
    exit 77
  fi
  WORK=$(mktemp -d "/tmp/$1.XXXXXX")
  SOCK="$WORK/tmux0.sock"
  SHELLS=0
  FAILED=0
  trap tmux_cleanup EXIT
  mkdir -p "$WORK/xdg"
}

tmux_cleanup() {
  for s in "$WORK"/tmux*.sock; do tmux -S "$s" kill-server 2>/dev/null; done
  rm -rf "$WORK"
}

fail() { echo "FAIL: $*"; FAILED=1; }

pane() { tmux -S "$SOCK" capture-pane -p -t t 2>/dev/null; }

# Waits for a text in the pane, 10 s unless told otherwise.
await() {  # await TEXT [TENTHS_OF_A_SECOND]
  for _ in $(seq "${2:-100}"); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

title() { tmux -S "$SOCK" display -p -t t '#{pane_title}' 2>/dev/null; }

# Waits up to 10 s until the pane's title is TEXT.
await_title() {  # await_title TEXT
  for _ in $(seq 100); do
    [ "$(title)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Starts a shell of the given size; the program runs in it under a clean environment.
start_shell() {
  tmux -S "$SOCK" kill-server 2>/dev/null
  SHELLS=$((SHELLS + 1))
  SOCK="$WORK/tmux$SHELLS.sock"
  tmux -S "$SOCK" -f /dev/null new-session -d -s t -x "$1" -y "$2" \
    "env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 XDG_DATA_HOME=$WORK/xdg bash --norc --noprofile"
  tmux -S "$SOCK" set-option -t t status off >/dev/null
  sleep 0.3
}

# Waits up to 10 s until every file named exists and is not empty (the runner of a test
# writes the exit code and the terminal modes when the program has ended).
await_files() {
  for _ in $(seq 100); do
    local missing=0 f
    for f in "$@"; do [ -s "$f" ] || missing=1; done
    [ $missing = 0 ] && return 0
    sleep 0.1
  done
  return 1
}

# Fails unless the `stty -a` output in FILE shows the terminal back in line mode.
check_modes_restored() {  # check_modes_restored WHAT FILE
  grep -qE '(^| )icanon( |$)' "$2" || fail "$1: icanon not restored"
  grep -qE '(^| )echo( |$)' "$2" || fail "$1: echo not restored"
  grep -qE '(^| )isig( |$)' "$2" || fail "$1: isig not restored"
}
