#!/bin/bash
# redlib create and add: libraries from host files that redlib test passes and redlib
# extract gives back byte for byte with their dates; stored members where compression
# does not pay or with -0; files split over numbered libraries with -s; names that are not
# DOS 8.3 names and files that are not there refused, with nothing left behind.
#   usage: redlib_create.sh DORVANT_BIN BUILD_DIR
set -u
source "$(dirname "$0")/redlib_check.bash" "$@"
mkdir src
python3 - src <<'PY'
import os, random, sys
d = sys.argv[1]
r = random.Random(5)
words = [b"install ", b"disk ", b"library ", b"DORVANT ", b"\r\n", b"fragment "]
open(os.path.join(d, "TEXT.TXT"), "wb").write(b"".join(r.choice(words) for _ in range(40000)))
open(os.path.join(d, "noise.bin"), "wb").write(bytes(r.getrandbits(8) for _ in range(30000)))
open(os.path.join(d, "EMPTY"), "wb").close()
open(os.path.join(d, "ONE.B"), "wb").write(b"x")
PY
touch -d "2024-03-05 14:30:20" src/TEXT.TXT

check "create exits 0" "$redlib" create LIB.RED src/TEXT.TXT src/noise.bin src/EMPTY src/ONE.B
"$redlib" list LIB.RED > list
check "text compressed, noise stored, names upper case" \
  grep -Eq '^TEXT\.TXT +0L -lh5- .* 2024-03-05 14:30:20' list
check "incompressible member stored" grep -Eq '^NOISE\.BIN +0L stored +30000 +30000' list
check "test passes" "$redlib" test LIB.RED
mkdir out
"$redlib" extract -C out LIB.RED
check "extract gives the files back" cmp src/TEXT.TXT out/TEXT.TXT
check "... the stored one too" cmp src/noise.bin out/NOISE.BIN
check "... the empty one" test -f out/EMPTY -a ! -s out/EMPTY
check "... with the file's date" test "$(stat -c %Y out/TEXT.TXT)" = "$(stat -c %Y src/TEXT.TXT)"

mkdir lib
check "create into another directory" "$redlib" create lib/IN.RED src/ONE.B
check "... puts the library there" test -f lib/IN.RED -a "$(ls -A lib)" = IN.RED
check "add there too" "$redlib" add lib/IN.RED src/EMPTY
check "... and it tests" "$redlib" test lib/IN.RED
check "-0 stores everything" "$redlib" create -0 ALL.RED src/TEXT.TXT
check "... as stored" grep -q stored <("$redlib" list ALL.RED)

# -s 2: the text (about 25 KB compressed) becomes fragments of two blocks in PART1..PARTn.
check "create -s exits 0" "$redlib" create -s 2 PART1.RED src/ONE.B src/TEXT.TXT
parts=$(ls PART*.RED | sort -V)
check "several libraries" test "$(echo "$parts" | wc -l)" -ge 3
check "fragments after the first start their library" \
  test "$("$redlib" list PART2.RED | sed -n 2p | awk '{print $1, $2}')" = "TEXT.TXT 2"
# shellcheck disable=SC2086
check "test over all of them passes" "$redlib" test $parts
mkdir out2
# shellcheck disable=SC2086
"$redlib" extract -C out2 $parts
check "the split file comes back whole" cmp src/TEXT.TXT out2/TEXT.TXT

check "add appends" "$redlib" add ALL.RED src/ONE.B
check "... and the library still tests" "$redlib" test ALL.RED
refuses "add of a name already there" "ONE.B is in the library already" "$redlib" add ALL.RED src/ONE.B

# Refused: not an 8.3 name, a missing file. The library is not made.
cp src/TEXT.TXT "src/long name.txt"
refuses "non-8.3 name" '"long name.txt" is not a DOS 8.3 name' "$redlib" create BAD.RED src/ONE.B "src/long name.txt"
check "... and no library" test ! -e BAD.RED
refuses "missing file" "GONE.TXT" "$redlib" create BAD.RED src/ONE.B src/GONE.TXT
check "... no library, no temporary files" test -z "$(ls -A | grep -v -e '^src$' -e '^lib$' -e '^out' -e '^err$' -e '^list$' -e '\.RED$')"
check "... and no BAD.RED" test ! -e BAD.RED
exit $fail
