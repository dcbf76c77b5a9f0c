#!/bin/bash
# The library tool links only the layers it uses: its binary defines no symbol that the
# base, the screen, the script language, the statements, the built-ins, the engine or the
# application define (their static libraries in the build directory), and of the platform
# no terminal, keyboard or image code.
#   usage: redlib_links.sh DORVANT_BIN BUILD_DIR
set -u
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Global symbols a file defines (code, data, read-only data), one per line.
defined() { nm --defined-only "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u; }

defined "$build/redlib" > "$work/redlib"
defined "$build/libdorvant_base.a" "$build/libdorvant_screen.a" "$build/libdorvant_engine.a" \
  "$build/libdorvant_statements.a" "$build/libdorvant_builtins.a" "$build/libdorvant_sysfiles.a" \
  "$build/libdorvant_app.a" > "$work/above"
# The check means something only when both sides hold what they should.
for want in updcrc:redlib EMemCalloc_raw:above press:above vinit:above compile:above select_menu:above run_finish:above; do
  grep -q "^_Z[0-9]*${want%%:*}" "$work/${want##*:}" || { echo "FAIL ${want%%:*} not defined in ${want##*:}"; exit 1; }
done
common=$(comm -12 "$work/redlib" "$work/above")
if [ -n "$common" ]; then
  echo "FAIL redlib holds symbols of the layers above the decoder:"
  echo "$common" | c++filt | head -20
  exit 1
fi
for name in tty_next_key bios_read_key image_open keys_parse dos_open; do
  if grep -q "^_Z[0-9]*$name" "$work/redlib"; then
    echo "FAIL redlib holds $name of the platform"
    exit 1
  fi
done
echo "ok   redlib holds the codec, no symbol of the base, the screen, the script language, the statements or the program, and no terminal, keyboard or image code"
