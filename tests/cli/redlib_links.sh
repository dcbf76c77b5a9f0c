#!/bin/bash
# The library tool links only the layers it uses: its binary defines no symbol that the
# screen, the script language, the statements, the built-ins, the engine or the
# application define (their static libraries in the build directory).
#   usage: redlib_links.sh DORVANT_BIN BUILD_DIR
set -u
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Global symbols a file defines (code, data, read-only data), one per line.
defined() { nm --defined-only "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u; }

defined "$build/redlib" > "$work/redlib"
defined "$build/libdorvant_screen.a" "$build/libdorvant_installer.a" "$build/libdorvant_app.a" > "$work/above"
# The check means something only when both sides hold what they should.
for want in press:redlib vinit:above compile:above select_menu:above run_finish:above; do
  grep -q "^_Z[0-9]*${want%%:*}" "$work/${want##*:}" || { echo "FAIL ${want%%:*} not defined in ${want##*:}"; exit 1; }
done
common=$(comm -12 "$work/redlib" "$work/above")
if [ -n "$common" ]; then
  echo "FAIL redlib holds symbols of the layers above the decoder:"
  echo "$common" | c++filt | head -20
  exit 1
fi
echo "ok   redlib holds no symbol of the screen, the script language, the statements or the program"
