#!/bin/bash
# dorvant --report FILE at the ways out of a run: a normal install, Esc in the middle of
# a split file, a full disk, files kept, skipped and damaged, a pattern not reached and
# one read, the keys running out, system files edited, programs started, @EXECUTE
# handing over, @REBOOT, @EXIT, output floppy images, and SIGTERM while a file is
# half-written and in the script pass. Each report is valid JSON, names the exit code the
# run really ended with and why, and matches the drive: an installed file is there with
# the size and CRC the report gives, a file not reached or not completed is as it was
# before the run, every directory made exists. No temporary file is left beside the
# report. A report path that cannot be written is a usage error.
#
#   run_report.sh PROGRAM [BUILD_DIR]
set -u
PROGRAM=$(realpath "$1")
CASES=$(cd "$(dirname "$0")/../e2e/cases" && pwd)
WORK=$(mktemp -d /tmp/run_report.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

# check.py REPORT CODE REASON STATUSES [EXTRA]: STATUSES is "DOS PATH=status" items
# separated by "|" (every file of the report, in order); EXTRA a Python expression on r
# that must hold. A file not reached or not completed is as it was before the run (in
# $WORK/before.json: host path to content, taken by "check.py --snapshot DIR").
cat >"$WORK/check.py" <<'PY'
import json, os, sys

def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc

if sys.argv[1] == "--snapshot":
    before = {}
    for top, _, names in os.walk(sys.argv[2]):
        for n in names:
            path = os.path.join(top, n)
            before[path] = open(path, "rb").read().hex()
    json.dump(before, open(sys.argv[3], "w"))
    sys.exit(0)

report, code, reason, statuses = sys.argv[1:5]
before = json.load(open(os.environ["BEFORE"]))
extra = sys.argv[5] if len(sys.argv) > 5 else ""
problems = []
try:
    r = json.load(open(report, encoding="utf-8"))
except Exception as e:
    print(f"not a JSON report: {e}")
    sys.exit(1)
want_code = None if code == "null" else int(code)
if r["exit_code"] != want_code:
    problems.append(f"exit_code {r['exit_code']}, the run ended with {code}")
if r["reason"] != reason:
    problems.append(f"reason {r['reason']!r}, expected {reason!r}")
got = [(f["output"], f["status"]) for f in r["files"]]
want = [tuple(item.split("=")) for item in statuses.split("|") if item]
if got != want:
    problems.append(f"files {got}, expected {want}")
for f in r["files"]:
    host = f["host"]
    if host is None and f["status"] in ("installed", "kept"):
        continue  # on an image: checked by the test that needs it
    if f["status"] == "installed":
        if not host or not os.path.isfile(host):
            problems.append(f"{f['output']}: installed but not at {host}")
            continue
        data = open(host, "rb").read()
        if len(data) != f["orig_size"]:
            problems.append(f"{f['output']}: {len(data)} bytes on disk, the report says {f['orig_size']}")
        if f["crc"] != crc16(data):
            problems.append(f"{f['output']}: CRC {crc16(data)} on disk, the report says {f['crc']}")
    elif f["status"] in ("not_reached", "not_completed"):
        now = open(host, "rb").read().hex() if host and os.path.isfile(host) else None
        if now != before.get(host):
            problems.append(f"{f['output']}: {f['status']} but {host} changed")
    elif f["status"] == "kept":
        if not host or not os.path.isfile(host):
            problems.append(f"{f['output']}: kept but not at {host}")
for d in r["directories"]:
    if d["host"] and not os.path.isdir(d["host"]):
        problems.append(f"directory {d['path']} is not at {d['host']}")
if extra and not eval(extra):
    problems.append(f"does not hold: {extra}")
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY

# The arguments of an e2e case, one a line, with the keys replaced when KEYS is set.
case_args() {
  local keys_next=0
  while IFS= read -r line; do
    case "$line" in ''|'#'*) continue ;; esac
    if [ $keys_next = 1 ] && [ -n "${KEYS+set}" ]; then line=$KEYS; fi
    keys_next=0
    [ "$line" = "--keys" ] && keys_next=1
    printf '%s\n' "$line"
  done <"$1/args"
}

# run_case NAME CASE CODE REASON STATUSES [EXTRA]
run_case() {
  local name=$1 case=$2 code=$3 reason=$4 statuses=$5 extra=${6:-}
  local dir="$WORK/$name"
  cp -r "$CASES/$case" "$dir"
  mkdir -p "$dir/C" "$dir/out"
  mapfile -t args < <(case_args "$dir")
  python3 "$WORK/check.py" --snapshot "$dir/C" "$dir/before.json"
  (cd "$dir" && "$PROGRAM" "${args[@]}" --report out/report.json </dev/null >"$dir/stdout" 2>"$dir/stderr")
  local got=$?
  [ "$code" = null ] || [ "$got" = "$code" ] || fail "$name: exit code $got, expected $code"
  local why
  why=$(BEFORE="$dir/before.json" python3 "$WORK/check.py" "$dir/out/report.json" "$([ "$code" = null ] && echo null || echo "$got")" \
        "$reason" "$statuses" "$extra") || fail "$name: $why"
  [ -z "$(find "$dir/out" -name '*.tmp')" ] || fail "$name: a temporary file is left: $(ls -a "$dir/out")"
}

P='C:\PROD\'
ALL5="${P}PLAIN.DAT=installed|${P}MAIN.EXE=installed|${P}DOC\\HELP.TXT=installed|${P}NOISE.BIN=installed|${P}README.TXT=installed"
run_case single install_single_disk 0 finished "$ALL5" \
  "[d['path'] for d in r['directories']] == ['C:\\\\PROD', 'C:\\\\PROD\\\\DOC'] and r['messages'] == []"
run_case split_esc install_split_esc 3 aborted \
  "${P}HELP.TXT=installed|${P}README.TXT=installed|${P}BIG.BIN=not_completed|${P}AFTER.TXT=not_reached|${P}TAIL.TXT=not_reached" \
  "any('BIG.BIN was not installed' in m for m in r['messages'])"
run_case disk_full install_disk_full 1 failed \
  "${P}PLAIN.DAT=installed|${P}MAIN.EXE=not_completed|${P}DOC\\HELP.TXT=not_reached|${P}NOISE.BIN=not_reached|${P}README.TXT=not_reached" \
  "any('the disk is full' in m for m in r['messages'])"
run_case kept install_nooverwrite 0 finished \
  "${P}PLAIN.DAT=installed|${P}MAIN.EXE=installed|${P}HELP.TXT=kept|${P}NOISE.BIN=installed|${P}README.TXT=kept"
run_case asked install_askoverwrite_no 0 finished \
  "${P}PLAIN.DAT=installed|${P}MAIN.EXE=installed|${P}DOC\\HELP.TXT=installed|${P}NOISE.BIN=installed|${P}README.TXT=skipped"
KEYS='' run_case keys_out install_askoverwrite_no 125 no_more_keys \
  "${P}PLAIN.DAT=installed|${P}MAIN.EXE=installed|${P}DOC\\HELP.TXT=installed|${P}NOISE.BIN=installed|${P}README.TXT=not_reached"
# Files larger than the copy buffer, a plain one and a stored member (copied by the host
# where it can): installed, with the CRC of their bytes.
run_case large install_large_stored 0 finished \
  "${P}BIG.DAT=installed|${P}FIRST.TXT=installed|${P}LARGE.BIN=installed|${P}LAST.TXT=installed|${P}TAIL.TXT=installed" \
  "all(f['crc'] is not None for f in r['files'])"
run_case damaged install_damaged_skip 0 finished \
  "${P}PLAIN.DAT=installed|${P}MAIN.EXE=installed|${P}DOC\\HELP.TXT=installed|${P}NOISE.BIN=damaged|${P}README.TXT=installed"
run_case sysfiles sysfiles_merge 0 finished "" \
  "[(e['file'], e['mode'], e['backup'], e['lines_added'], e['lines_replaced'], e['lines_removed']) for e in r['system_files']] == [('C:\\\\AUTOEXEC.BAT', 'modified', 'C:\\\\AUTOEXEC.BAK', 1, 4, 0), ('C:\\\\CONFIG.SYS', 'modified', 'C:\\\\CONFIG.BAK', 1, 2, 0)] and all(os.path.isfile(e['backup_host']) for e in r['system_files'])"
run_case programs builtins_process 0 finished "" \
  "[(p['state'], p['exit_code']) for p in r['programs']] == [('ended', 4), ('ended', 0), ('ended', 7), ('ended', -1), ('ended', 0), ('ended', 44)] and r['programs'][2]['command'] == 'echo system: \$DVWERT; exit 7'"
run_case execute lang_execute null handed_over "" \
  "[(p['state'], p['exit_code']) for p in r['programs']] == [('handed_over', None)]"
run_case reboot builtins_reboot 4 restart "" "'dorvant: the installation asked for a restart' in r['messages']"
run_case exit builtins_exit 255 script_exit ""
# A check that finds faults ends with 1: the run did not finish.
mkdir -p "$WORK/check/out"
printf '@PAUSEE\n' >"$WORK/check/DORVANT.DAT"
"$PROGRAM" --check "$WORK/check/DORVANT.DAT" --report "$WORK/check/out/report.json" >/dev/null 2>&1
code=$?
[ $code = 1 ] || fail "check: exit code $code, expected 1"
python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); sys.exit(0 if (r["exit_code"], r["reason"]) == (1, "failed") else 1)' \
  "$WORK/check/out/report.json" || fail "check: the report does not tell a failed run: $(head -c 300 "$WORK/check/out/report.json")"
# Aborted before the last disk's library is read: its pattern stands as itself.
run_case pattern input_empty_drive_abort 3 aborted \
  'C:\SOFORT\AFTER.TXT=installed|C:\SOFORT\BIG.BIN=not_completed|C:\SOFORT\RAW.DAT=not_reached|C:\SOFORT\*.TXT=not_reached' \
  "r['files'][3]['host'] is None"
# Read to the end: the members the pattern matched stand in its place.
run_case pattern_read input_empty_drive 0 finished \
  'C:\SOFORT\AFTER.TXT=installed|C:\SOFORT\BIG.BIN=installed|C:\SOFORT\RAW.DAT=installed|C:\SOFORT\NOTES.TXT=installed|C:\SOFORT\README.TXT=installed'

# Output floppies that are images: their files live in a private directory during the
# run, so the report gives no host path for them, but the floppy each file went to.
if command -v mcopy >/dev/null && command -v mformat >/dev/null; then
  dir="$WORK/images"
  cp -r "$CASES/install_floppy_output" "$dir"
  mkdir -p "$dir/out"
  (cd "$dir" && "$PROGRAM" --floppy A=A --floppy B=+B1.IMG,+B2.IMG --keys '{Enter}{Swap B}{Enter}' \
     --report out/report.json </dev/null >"$dir/stdout" 2>"$dir/stderr")
  code=$?
  [ $code = 0 ] || fail "images: exit code $code: $(cat "$dir/stderr")"
  echo '{}' >"$dir/before.json"
  why=$(BEFORE="$dir/before.json" python3 "$WORK/check.py" "$dir/out/report.json" 0 finished \
        'B:\PROD\MAIN.EXE=installed|B:\PROD\README.TXT=installed|B:\PROD\HELP.TXT=installed' \
        "[(f['host'], f['out_disk_label']) for f in r['files']] == [(None, 'Teil 1'), (None, 'Teil 1'), (None, 'Teil 2')] and all(d['host'] is None for d in r['directories'])") ||
    fail "images: $why"
  for f in B1.IMG:MAIN.EXE B1.IMG:README.TXT B2.IMG:HELP.TXT; do
    MTOOLS_SKIP_CHECK=1 mdir -b -i "$dir/${f%%:*}" ::/PROD 2>/dev/null | grep -q "${f#*:}" ||
      fail "images: ${f#*:} is not on ${f%%:*}"
  done
fi

# signal_case NAME CASE SCRIPT ANCHOR STATUSES EXTRA ARGS...: the case's SCRIPT gets a host
# program in front of the line ANCHOR (at its end when ANCHOR is empty) that holds the run
# until SIGTERM comes; then the report must tell the signal and STATUSES.
signal_case() {
  local name=$1 case=$2 script=$3 anchor=$4 statuses=$5 extra=$6
  shift 6
  local dir="$WORK/$name"
  cp -r "$CASES/$case" "$dir"
  mkdir -p "$dir/C" "$dir/out"
  python3 - "$dir/$script" "$anchor" <<'PY'
import sys
p, anchor = sys.argv[1], sys.argv[2]
s = open(p).read()
hold = '@SYSTEM("echo $$ >$WAITFILE; exec sleep 30")\n'
s = s.replace(anchor, hold + anchor, 1) if anchor else s.rstrip("\n") + "\n" + hold
open(p, "w").write(s)
PY
  grep -q '@SYSTEM' "$dir/$script" || { fail "$name: the script was not changed"; return; }
  python3 "$WORK/check.py" --snapshot "$dir/C" "$dir/before.json"
  (cd "$dir" && WAITFILE="$dir/waiting" exec "$PROGRAM" "$@" --report out/report.json \
     </dev/null >"$dir/stdout" 2>"$dir/stderr") &
  local pid=$!
  for _ in $(seq 200); do [ -s "$dir/waiting" ] && break; sleep 0.05; done
  if [ ! -s "$dir/waiting" ]; then
    fail "$name: the script did not reach its host program: $(cat "$dir/stderr")"
    kill -KILL $pid 2>/dev/null
    return
  fi
  kill -TERM $pid
  wait $pid 2>/dev/null
  local code=$?
  kill "$(cat "$dir/waiting")" 2>/dev/null
  [ $code = 143 ] || fail "$name: exit code $code"
  local why
  why=$(BEFORE="$dir/before.json" python3 "$WORK/check.py" "$dir/out/report.json" 143 signal "$statuses" \
        "r['signal'] == 'SIGTERM' and [(p['state'], p['exit_code']) for p in r['programs']] == [('running', None)] and $extra") ||
    fail "$name: $why"
  [ -z "$(find "$dir/out" -name '*.tmp')" ] || fail "$name: a temporary file is left: $(ls -a "$dir/out")"
}

# SIGTERM while a split file is half-written: immediate mode reads the script on between
# its fragments, so a host program started there runs while the split file is open.
signal_case signal_write immediate_split_three_disks A1/DORVANT.DAT '@SUBDIR = "SOFORT\\TEIL2"' \
  'C:\SOFORT\AFTER.TXT=installed|C:\SOFORT\BIG.BIN=not_completed' "True" \
  --floppy A=A1,A2,A3 --drive C=C --keys '{Swap A}x{Swap A}x'
# SIGTERM in the script pass, after the disk block: the files planned so far, not reached.
signal_case signal_pass install_single_disk A/DORVANT.DAT '' \
  "${P}PLAIN.DAT=not_reached|${P}MAIN.EXE=not_reached|${P}DOC\\HELP.TXT=not_reached|${P}NOISE.BIN=not_reached|${P}README.TXT=not_reached" \
  "r['directories'] == []" --floppy A=A --drive C=C --keys '{Esc}'

# A report that cannot be written is told before anything starts.
mkdir -p "$WORK/usage/C"
for target in "$WORK/no/such/dir/report.json" "$WORK/usage"; do
  "$PROGRAM" --drive C="$WORK/usage/C" --keys x --report "$target" </dev/null >"$WORK/usage/out" 2>"$WORK/usage/err"
  code=$?
  [ $code = 2 ] || fail "--report $target: exit code $code"
  grep -q '^dorvant: cannot write --report' "$WORK/usage/err" || fail "--report $target: $(cat "$WORK/usage/err")"
done

[ $FAILED = 0 ] && echo "PASS"
exit $FAILED
