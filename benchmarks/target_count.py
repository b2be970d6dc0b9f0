#!/usr/bin/env python3
"""Counts the instructions a 32-bit PowerPC program executes, exactly, under qemu-ppc: the one counter
behind every target figure of make bench (the check codes and the page paths).

qemu translates one instruction per block (-singlestep) and logs every block it executes, none
chained past the log (-d exec,nochain); each log line is thus one executed instruction, and names the
function it lies in. The program's own start and end cost the same in every run, so a difference of
two runs is exact.

usage: target_count.py   checks the counter on a hand-written loop of known length
"""
import collections
import pathlib
import re
import subprocess
import sys
import tempfile

EXECUTED = re.compile(rb"Trace \d+: \S+ \[[^\]]*\] ?(\S*)")


def by_function(command):
    """Runs the statically linked program `command` (a list) and answers its instructions by function."""
    emulated = ["qemu-ppc", "-singlestep", "-d", "exec,nochain", *map(str, command)]
    counts = collections.Counter()
    with subprocess.Popen(emulated, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as process:
        for line in process.stderr:
            if executed := EXECUTED.match(line):
                counts[executed[1].decode()] += 1
    if process.returncode != 0:
        raise RuntimeError(f"{command} failed with status {process.returncode}")
    return counts


def instructions(command):
    """The instructions that the program `command` executes, in all."""
    return sum(by_function(command).values())


def per_run(command, runs=10):
    """The instructions of one run of some work: `command(n)` does the work n times."""
    return (instructions(command(runs)) - instructions(command(0))) / runs


# Three instructions a turn, and five around the loop: two to set it up, three to leave the program.
LOOP = """
    .globl _start
_start:
    li 3, TURNS
    mtctr 3
1:  addi 4, 4, 1
    addi 5, 5, 2
    bdnz 1b
    li 0, 1
    li 3, 0
    sc
"""


def check():
    """Counts a hand-written loop of known length; raises unless every instruction is counted once."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        (folder / "loop.S").write_text(LOOP)
        for turns in (1, 1000):
            program = folder / f"loop-{turns}"
            subprocess.run(["powerpc-linux-gnu-gcc", "-nostdlib", "-static", f"-Wa,--defsym,TURNS={turns}",
                            folder / "loop.S", "-o", program], check=True)
            counted, expected = instructions([program]), 3 * turns + 5
            if counted != expected:
                raise RuntimeError(f"the counter counts {counted} instructions in a loop of {expected}")
    return True


if __name__ == "__main__":
    check()
    print("counted a hand-written loop of 1 and of 1,000 turns exactly")
    sys.exit(0)
