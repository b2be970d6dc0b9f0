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


def by_phase(command, marker, calls_of=(), only=()):
    """The same, in phases that each call of the function `marker` begins, and for each phase the calls
    made to the functions named in `calls_of`: a list of pairs of counters by function. For long runs:
    qemu logs each translated block once with its instructions (in_asm) and then each execution of a
    block (exec, none chained past the log), so a log line stands for a block's worth of instructions,
    and a block that ends in a call names the function called. With `only`, pairs of a start address
    and a length, qemu logs the blocks there alone; the marker must lie among them."""
    callees = {address: name for name, address in entry_points(command[0], calls_of).items()}
    marker = marker.encode()
    emulated = ["qemu-ppc", "-d", "in_asm,exec,nochain"]
    if only:
        emulated += ["-dfilter", ",".join(f"{start:#x}+{length:#x}" for start, length in only)]
    emulated += map(str, command)
    phases = [(collections.Counter(), collections.Counter())]
    sizes, calling, translating, last, previous = {}, {}, None, b"", None
    with subprocess.Popen(emulated, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as process:
        for line in process.stderr:
            if line.startswith(b"Trace "):
                if translating is not None and (called := CALL.search(last)):
                    calling[translating] = callees.get(called[1].rjust(8, b"0"))
                translating = None
                fields = line.split(None, 4)
                name = fields[4].rstrip() if len(fields) > 4 else b""
                start = fields[3].split(b"/")[1]
                if name == marker and previous != marker:
                    phases.append((collections.Counter(), collections.Counter()))
                previous = name
                counts, calls = phases[-1]
                counts[name] += sizes[start]
                if callee := calling.get(start):
                    calls[callee] += 1
            elif line.startswith(b"IN:"):
                translating = b""
            elif translating is not None and line.startswith(b"0x"):
                address = line[2:line.index(b":")]
                if translating == b"":
                    translating = address
                    sizes[address] = 0
                sizes[translating] += 1
                last = line
    if process.returncode != 0:
        raise RuntimeError(f"{command} failed with status {process.returncode}")
    return [({key.decode(): value for key, value in counts.items()},
             {key.decode(): value for key, value in calls.items()}) for counts, calls in phases]


# A call, or the branch with which a function ends in a call of another (a tail call).
CALL = re.compile(rb"\sbl?\s+0x([0-9a-f]+)\s*$")


def function_ranges(program):
    """Each function of `program` by name: its address and length, in the order of addresses."""
    listing = subprocess.run(["powerpc-linux-gnu-nm", "-S", "-n", "--defined-only", program], check=True,
                             capture_output=True, text=True).stdout
    return {fields[3]: (int(fields[0], 16), int(fields[1], 16)) for fields in map(str.split, listing.splitlines())
            if len(fields) == 4 and fields[2] in "TtWw"}


def entry_points(program, names):
    """The addresses of the functions `names` in `program`, as qemu's log writes them."""
    listing = subprocess.run(["powerpc-linux-gnu-nm", program], check=True, capture_output=True, text=True).stdout
    wanted = set(names)
    return {fields[2].encode(): fields[0].lower().encode() for fields in map(str.split, listing.splitlines())
            if len(fields) == 3 and fields[2] in wanted}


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
            in_blocks = sum(sum(counts.values()) for counts, _ in by_phase([program], "none"))
            if counted != expected or in_blocks != expected:
                raise RuntimeError(f"the counter counts {counted} instructions in a loop of {expected}, "
                                   f"{in_blocks} by blocks")
    return True


if __name__ == "__main__":
    check()
    print("counted a hand-written loop of 1 and of 1,000 turns exactly")
    sys.exit(0)
