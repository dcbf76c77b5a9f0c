#!/usr/bin/env python3
"""Runs one end-to-end case: the real program, headless, on a scratch copy of the case.

A case is a directory:
  args            one program argument per line (host options, then DOS arguments);
                  blank lines and lines starting with '#' are skipped. Paths are relative
                  to the scratch copy, which is also the working directory.
  A/ C/ ...       whatever the drives hold (any files and directories of the case are copied)
  expect.exit     the exit code (default 0)
  expect.screen   lines that must appear in the final --screen dump, in this order
                  (each one a substring of a later line than the one before)
  screen.exact    the whole --screen dump, exactly
  expect.trace    lines that must appear in the --trace output, in this order
  expect.stdout, expect.stderr   lines that must appear in the program's output, in order
  expect.files/   files that must exist after the run, relative to the scratch copy,
                  with exactly this content
  expect.dates    lines "PATH YYYY-MM-DD HH:MM:SS": the modification time (UTC) of a file
  absent.files    paths (one per line) that must not exist after the run
  expect.plan     lines that must appear in the --plan output (written to plan.json), in order

The runner adds --screen and --trace; give --plan plan.json in args to get a plan.
"""
import os, shutil, subprocess, sys, tempfile, time

SPECIAL = {"args", "expect.exit", "expect.screen", "screen.exact", "expect.trace",
           "expect.stdout", "expect.stderr", "expect.files", "expect.dates", "absent.files",
           "expect.plan"}


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def in_order(wanted, text, what):
    lines = text.splitlines()
    pos = 0
    for w in wanted:
        if not w.strip():
            continue
        while pos < len(lines) and w not in lines[pos]:
            pos += 1
        if pos == len(lines):
            return f"{what}: line not found (in order): {w!r}"
        pos += 1
    return None


def main():
    program, case = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="dorvant-e2e-")
    try:
        for entry in os.listdir(case):
            if entry in SPECIAL:
                continue
            src = os.path.join(case, entry)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(work, entry), symlinks=True)
            else:
                shutil.copy2(src, os.path.join(work, entry), follow_symlinks=False)
        args = []
        if os.path.exists(os.path.join(case, "args")):
            args = [l for l in read_lines(os.path.join(case, "args"))
                    if l.strip() and not l.startswith("#")]
        screen, trace = os.path.join(work, "screen.txt"), os.path.join(work, "trace.txt")
        cmd = [program, "--screen", screen, "--trace", trace] + args
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, ".xdg"), TZ="UTC")
        try:
            run = subprocess.run(cmd, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=120)
        except subprocess.TimeoutExpired:
            print("FAIL: the program did not end within 120 s")
            return 1
        out = run.stdout.decode("utf-8", "replace")
        err = run.stderr.decode("utf-8", "replace")
        problems = []
        want_exit = 0
        p = os.path.join(case, "expect.exit")
        if os.path.exists(p):
            want_exit = int(open(p).read().strip())
        if run.returncode != want_exit:
            problems.append(f"exit code {run.returncode}, expected {want_exit}")

        def text_of(path):
            return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""

        checks = [("expect.screen", text_of(screen), "screen"),
                  ("expect.trace", text_of(trace), "trace"),
                  ("expect.stdout", out, "stdout"),
                  ("expect.stderr", err, "stderr"),
                  ("expect.plan", text_of(os.path.join(work, "plan.json")), "plan")]
        for name, text, what in checks:
            p = os.path.join(case, name)
            if os.path.exists(p):
                msg = in_order(read_lines(p), text, what)
                if msg:
                    problems.append(msg)
        p = os.path.join(case, "screen.exact")
        if os.path.exists(p) and text_of(p).rstrip("\n") != text_of(screen).rstrip("\n"):
            problems.append("screen differs from screen.exact")
        p = os.path.join(case, "expect.files")
        if os.path.isdir(p):
            for root, _, files in os.walk(p):
                for f in files:
                    rel = os.path.relpath(os.path.join(root, f), p)
                    got = os.path.join(work, rel)
                    if not os.path.exists(got):
                        problems.append(f"missing file {rel}")
                    elif open(got, "rb").read() != open(os.path.join(root, f), "rb").read():
                        problems.append(f"file {rel} differs")
        p = os.path.join(case, "expect.dates")
        if os.path.exists(p):
            for line in read_lines(p):
                if not line.strip():
                    continue
                rel, stamp = line.split(None, 1)
                got = os.path.join(work, rel)
                if not os.path.exists(got):
                    problems.append(f"missing file {rel}")
                    continue
                have = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(os.path.getmtime(got)))
                if have != stamp.strip():
                    problems.append(f"file {rel} dated {have}, expected {stamp.strip()}")
        p = os.path.join(case, "absent.files")
        if os.path.exists(p):
            for rel in read_lines(p):
                if rel.strip() and os.path.exists(os.path.join(work, rel.strip())):
                    problems.append(f"file {rel.strip()} should not exist")
        if problems:
            print("FAIL:", os.path.basename(case))
            for m in problems:
                print("  -", m)
            print("--- command:", " ".join(cmd))
            print("--- stdout:\n" + out)
            print("--- stderr:\n" + err)
            print("--- screen:\n" + text_of(screen))
            return 1
        return 0
    finally:
        if not os.environ.get("DORVANT_KEEP_E2E"):
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("scratch copy kept in", work)


if __name__ == "__main__":
    sys.exit(main())
