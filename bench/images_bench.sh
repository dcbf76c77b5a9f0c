#!/usr/bin/env bash
# What a floppy image costs at start-up: a full 1.44 MB image of 200 files (one
# directory) served as drive A:, against the same files as a directory. Each run ends
# at the first key wait (the keys run out), so the time is start-up and unpacking.
#   usage: images_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
program=$(cd "$1" && pwd)/dorvant
runs=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1 TMPDIR="$work"
mkdir files C
for i in $(seq 1 200); do head -c 7000 /dev/urandom >"files/F$i.DAT"; done
mformat -C -i full.img -f 1440 :: && mcopy -m -i full.img files/* ::/
time_runs() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$program" --floppy "A=$1" --drive C=C --keys '' >/dev/null 2>&1 || true; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}
dir_us=$(time_runs files)
img_us=$(time_runs full.img)
echo "directory medium: ${dir_us} us per run"
echo "image medium:     ${img_us} us per run (1.44 MB, 200 files)"
