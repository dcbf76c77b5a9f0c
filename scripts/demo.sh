#!/usr/bin/env bash
# Builds the program and runs the example installation headless, then shows the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVANT_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target dorvant
work=$(mktemp -d)
cp -r examples/demo/. "$work/"
cd "$work"
keys=$(cat keys)
"$OLDPWD/build/dorvant" --floppy A=A --drive C=C --keys "$keys" --screen screen.txt || true
cat screen.txt
echo "(installed into $work/C)"
