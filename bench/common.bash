# The set-up the benchmarks share; sourced by them. It sets root (the repository) and
# offers the packages, the build and the scratch directory.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# bench_packages "PACKAGE..." COMMAND...: installs the Debian packages when one of the
# commands (a name on PATH or an absolute path) is missing.
bench_packages() {
  local packages=$1 command
  shift
  for command in "$@"; do
    if ! command -v "$command" >/dev/null && [ ! -x "$command" ]; then
      apt-get update -qq
      # shellcheck disable=SC2086 # a list of package names
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $packages >/dev/null
      return
    fi
  done
}

# bench_build BUILD_DIR TARGET...: a Release build of the targets, without the tests.
bench_build() {
  local build=$1
  shift
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORVANT_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target "$@" >/dev/null
}

# bench_work: a scratch directory in $work with an empty corpus directory, removed when
# the benchmark ends.
bench_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/corpus"
}
