# Shared pieces of the terminal tests that drive the program in tmux (sourced, not run:
# the .bash ending keeps it out of the test list).
#
#   tmux_setup NAME   skips the test when tmux is missing; makes $WORK (removed at exit)
#   start_shell W H   a fresh non-login shell in a W x H terminal; $SOCK is its server
#   pane, await TEXT, fail MESSAGE   read the pane, wait up to 10 s for a text, record a failure

tmux_setup() {
  if ! command -v tmux >/dev/null; then
    echo "SKIP: tmux is not installed"
    exit 0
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

# Waits up to 10 s for a text in the pane.
await() {
  for _ in $(seq 100); do
    pane | grep -qF -- "$1" && return 0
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
