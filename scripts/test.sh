#!/usr/bin/env bash
# Installs what the build and the tests need (scripts/setup.sh), builds the program and
# its tests and runs every test; ends with the counts of tests passed, failed and skipped.
# With --sanitize the build uses AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-sanitize/).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build; flags=()
if [ "${1:-}" = "--sanitize" ]; then dir=build-sanitize; flags=(-DDORVANT_SANITIZE=ON); fi
bash scripts/setup.sh test
echo "--- configuring the build ($dir/)"
mkdir -p "$dir"
if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVANT_TESTS=ON "${flags[@]}" \
     >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log"
  exit 1
fi
echo "--- building"
cmake --build "$dir" -j"$(nproc)"
echo "--- running the tests"
status=0
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$(nproc)" | tee "$dir/ctest.log" ||
  status=$?
# ctest's own count takes a skipped test for one that passed: count each outcome.
result='^ *[0-9]+/[0-9]+ Test +#[0-9]+: '
total=$(grep -Ec "$result" "$dir/ctest.log" || true)
passed=$(grep -Ec "$result.* Passed " "$dir/ctest.log" || true)
skipped=$(grep -Ec "$result.*\*\*\*Skipped " "$dir/ctest.log" || true)
failed=$((total - passed - skipped))
echo "--- tests: $passed passed, $failed failed, $skipped skipped"
exit "$status"
