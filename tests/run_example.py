#!/usr/bin/env python3
"""Runs one example job as a user runs it, with --out, and keeps the chips' dumps only if it fails.

    run_example.py FOLDER RUNNER... JOB.toml
    run_example.py --left FOLDER     fails if the examples left anything in FOLDER

The dumps of a 2 Gbit job are a gigabyte, so they go to a folder of the test's own under FOLDER, which
is removed when the job passes and left a socket's dump there. When it fails, the folder stays and
its path is printed, so that the chips can be looked at.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def left_behind(parent):
    """After every example has run: a passing run must not have left its dumps."""
    kept = sorted(os.listdir(parent)) if os.path.isdir(parent) else []
    for folder in kept:
        print(f"left behind: {os.path.join(parent, folder)}", file=sys.stderr)
    return 1 if kept else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--left":
        return left_behind(sys.argv[2])
    if len(sys.argv) < 4:
        sys.exit(f"usage: {sys.argv[0]} FOLDER RUNNER... JOB.toml")
    parent, runner, job = sys.argv[1], sys.argv[2:-1], sys.argv[-1]
    os.makedirs(parent, exist_ok=True)
    name = os.path.splitext(os.path.basename(job))[0]
    out = tempfile.mkdtemp(prefix=f"{name}-", dir=parent)

    status = subprocess.call(runner + ["--out", out, job])
    dumps = sorted(f for f in os.listdir(out) if f.startswith("socket") and f.endswith(".bin"))
    if status == 0 and dumps:
        shutil.rmtree(out)
        return 0
    if status == 0:
        print(f"the job passed but wrote no chip to {out}", file=sys.stderr)
        status = 1
    print(f"the chips and what was read are kept in {out}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
