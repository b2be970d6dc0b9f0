"""Counts the instructions a 32-bit PowerPC program executes, exactly, under qemu-ppc.

qemu translates one instruction per block (-singlestep) and logs every block it executes, none
chained past the log (-d exec,nochain); each log line is thus one executed instruction. The
program's own start and end cost the same in every run, so a difference of two runs is exact.
"""
import subprocess


def instructions(command):
    """Runs the statically linked program `command` (a list) and answers its instruction count."""
    emulated = ["qemu-ppc", "-singlestep", "-d", "exec,nochain", *map(str, command)]
    with subprocess.Popen(emulated, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as process:
        count = sum(1 for line in process.stderr if line.startswith(b"Trace "))
    if process.returncode != 0:
        raise RuntimeError(f"{command} failed with status {process.returncode}")
    return count


def per_run(command, runs=10):
    """The instructions of one run of some work: `command(n)` does the work n times."""
    return (instructions(command(runs)) - instructions(command(0))) / runs
