"""What the benchmarks measure the same way."""
import os
import shutil
import subprocess
import tempfile


def max_rss(cmds, work):
    """The largest resident size in KB of each (name, command) pair, from one run of each
    under GNU time in a directory of its own (a child's own ru_maxrss would count the
    Python process it was forked from)."""
    rss = {}
    for name, cmd in cmds:
        d = tempfile.mkdtemp(dir=work)
        out = os.path.join(work, "rss")
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + cmd, cwd=d, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            rss[name] = int(f.read().split()[-1])
        shutil.rmtree(d)
    return rss
