#!/usr/bin/env bash
# Builds the program and runs the example installation headless: the script pass with its
# dialogs answered by the keys in examples/demo/keys, the installation plan, and the
# finish block. Prints every screen the program showed, then the plan.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVANT_TESTS=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" --target dorvant >/dev/null
work=$(mktemp -d)
cp -r examples/demo/. "$work/"
cd "$work"
status=0
"$top/build-demo/dorvant" --floppy A=A --drive C=C --keys "$(cat keys)" \
  --trace trace.txt --screen screen.txt --plan plan.json || status=$?
cat trace.txt
echo "--- installation plan (plan.json) ---"
cat plan.json
echo "--- exit code $status; the run's files are in $work"
exit "$status"
