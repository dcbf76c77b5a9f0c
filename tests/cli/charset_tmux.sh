#!/bin/bash
# A terminal of the Latin-1 character set (tmux with luit converting, and a locale of
# that set made with localedef): the frames are drawn as + - | and the blocks as #, the
# umlauts as Latin-1, and an ö typed reaches the input field as ö (not as an Alt key).
# Skipped (77) without luit or without the means to make the locale.
#
#   charset_tmux.sh PROGRAM [BUILD_DIR]
set -u
export LC_ALL=C.UTF-8  # the pane is read as UTF-8 characters
PROGRAM=$(realpath "$1")
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/tmux_harness.bash"
if ! command -v luit >/dev/null; then
  echo "SKIP: luit is not installed"
  exit 77
fi
tmux_setup charset_tmux
mkdir "$WORK/locale"
if ! localedef -i de_DE -f ISO-8859-1 "$WORK/locale/de_DE.ISO-8859-1" >/dev/null 2>&1; then
  echo "SKIP: no Latin-1 locale can be made (localedef, locales)"
  exit 77
fi

cat >"$WORK/runner" <<RUNNER
rm -rf "$WORK/demo" && cp -r "$SOURCE/tests/cli/fixtures/planning_demo" "$WORK/demo" && cd "$WORK/demo" || exit 1
"$PROGRAM" --floppy A=A --drive C=C --screen "$WORK/screen" 2>"$WORK/stderr"
echo \$? >"$WORK/exit"
RUNNER

key() { tmux -S "$SOCK" send-keys -t t "$@"; }

start_shell 80 24
key "clear; LOCPATH=$WORK/locale LC_ALL=de_DE.ISO-8859-1 luit -encoding ISO-8859-1 -- bash $WORK/runner" Enter
if await "fortzufahren"; then
  screen=$(pane)
  grep -qE '^\+-+\+' <<<"$screen" || grep -qE '\+-{10,}' <<<"$screen" || fail "no + - frame: $screen"
  grep -qE '^#{80}$' <<<"$screen" || fail "the blocks of the top row are not #: $screen"
  grep -qE '[═║█▄▀â]' <<<"$screen" && fail "code page 437 glyphs or UTF-8 bytes drawn: $screen"
  grep -qF "Drücke" <<<"$screen" || fail "the umlaut is not drawn in Latin-1: $screen"
  key Enter
  if await "Enter Text:"; then
    key -l "Jörg"
    await "|  Jörg " || fail "the typed ö is not in the field: $(pane)"
    key Enter
    await "Laufwerk C:" || fail "no drive list: $(pane)"
    key Escape
    await "Ausführung unterbrochen." || fail "Esc did not abort: $(pane)"
    key Enter
  else
    fail "no input box: $(pane)"
  fi
else
  fail "the demo did not start: $(pane); stderr: $(cat "$WORK/stderr" 2>/dev/null)"
fi
if await_files "$WORK/exit"; then
  [ "$(cat "$WORK/exit")" = 3 ] || fail "exit code $(cat "$WORK/exit"), expected 3; stderr: $(cat "$WORK/stderr")"
  # The program's own screen file is UTF-8 with the code page's glyphs, whatever the terminal.
  grep -qF "Ausführung unterbrochen." "$WORK/screen" || fail "the screen file: $(cat "$WORK/screen")"
else
  fail "the program did not end: $(pane)"
fi

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
