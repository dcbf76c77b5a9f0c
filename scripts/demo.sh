#!/usr/bin/env bash
# Builds the program and installs the demo product from its two floppies in
# examples/demo (A1, A2) onto C:. Started from a terminal the installer runs in it (Ctrl+F4
# or F12 changes the floppy); otherwise it runs headless with the keys in examples/demo/keys
# and prints every screen it showed. Then it prints the installed tree, which is kept in
# build-demo/run/C until the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
bash scripts/setup.sh demo
echo "--- configuring the build (build-demo/)"
mkdir -p build-demo
if ! cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVANT_TESTS=OFF \
     >build-demo/configure.log 2>&1; then
  cat build-demo/configure.log
  exit 1
fi
echo "--- building dorvant"
cmake --build build-demo -j"$(nproc)" --target dorvant
# The run's copy of the disks and C: inside the build directory: nothing is left in the
# temporary directory, and the tree stays where the end of this script says.
work=$top/build-demo/run
rm -rf "$work"
mkdir -p "$work"
cp -r examples/demo/A1 examples/demo/A2 examples/demo/C "$work/"
cd "$work"
status=0
if [ -t 0 ] && [ -t 1 ]; then
  echo "Die Demo installiert von zwei Disketten in A:; Strg+F4 oder F12 legt die nächste ein."
  sleep 2
  "$top/build-demo/dorvant" --floppy A=A1,A2 --drive C=C || status=$?
else
  "$top/build-demo/dorvant" --floppy A=A1,A2 --drive C=C --keys-file "$top/examples/demo/keys" \
    --trace trace.txt --screen screen.txt || status=$?
  cat trace.txt
fi
echo "--- installed tree of C: (kept in build-demo/run/C)"
(cd C && find . -type f | sort | while read -r f; do
  printf '%8d  %s  %s\n' "$(stat -c %s "$f")" "$(date -u -r "$f" '+%Y-%m-%d %H:%M')" "${f#./}"
done)
echo "--- exit code $status"
exit "$status"
