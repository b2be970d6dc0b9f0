#!/usr/bin/env python3
"""A simple model of the controller core's cycles in the hot loops of the page paths, for where the
instruction counts and the cycles might disagree: the order of loads and stores, and load and store
multiple against a word loop.

usage: target_cycles.py BUILD_DIR   (after target_paths.py has built the paths there)

The model: one instruction issues a cycle, in order; a load's value is there one cycle after the next
instruction issues, so an instruction that takes it at once waits a cycle; a load or store multiple
takes a cycle for each register; a taken loop branch costs one more. Bus cycles are not modelled: the
FPGA's wait states come on top of every access alike, whichever sequence issues it.
"""
import pathlib
import re
import subprocess
import sys

LOADS = re.compile(r"^l(bz|hz|ha|wz)(u|x|ux)?$")
MULTIPLE = {"lmw", "stmw"}
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} ){4}\s*(\S+)\s*(.*)$")
# The runs whose loops count, by the start of their names.
RUNS = ["_ZN10controller12WriteBlock32", "_ZN10controller11WriteEach16", "_ZN10controller12CompareAll16",
        "_ZN10controller13CompareEach16", "_ZN10controller14SocketCycles16"]
# Sixteen words a turn, as a load and store multiple would copy them, and as the word loop does.
MULTIPLE_LOOP = ["lmw r16,0(r9)", "stmw r16,0(r10)", "addi r9,r9,64", "addi r10,r10,64", "bdnz 0"]


def registers(operands):
    return re.findall(r"\br(\d+)\b", operands)


def cycles(body):
    """The modelled cycles of one turn of a loop: `body` is its (mnemonic, operands) in order."""
    total, loaded = 0, None
    for mnemonic, operands in body:
        used = registers(operands)
        written, read = (used[:1], used[1:]) if not mnemonic.startswith("st") else ([], used)
        if mnemonic in MULTIPLE:
            total += 32 - int(used[0])
        else:
            total += 1
        if loaded is not None and loaded in read:
            total += 1
        loaded = written[0] if LOADS.match(mnemonic) and written else None
        if mnemonic == "bdnz":
            total += 1
    return total


def loops(listing):
    """Each function's innermost loops: the instructions from a bdnz's target to the bdnz."""
    found, name, body = {}, None, []
    for line in listing.splitlines():
        if line.endswith(">:"):
            name, body = line.split("<", 1)[1][:-2], []
        elif name and (match := INSTRUCTION.match(line)):
            address, mnemonic, operands = int(match[1], 16), match[2], match[3]
            body.append((address, mnemonic, operands))
            if mnemonic == "bdnz":
                target = int(operands.split()[0], 16)
                turn = [(m, o) for a, m, o in body if a >= target]
                found.setdefault(name, []).append(turn)
    return found


def figures(build_dir):
    controller = pathlib.Path(build_dir) / "target-paths" / "Controller.o"
    listing = subprocess.run(["powerpc-linux-gnu-objdump", "-d", controller], check=True, capture_output=True,
                             text=True).stdout
    for name, turns in loops(listing).items():
        if any(name.startswith(run) for run in RUNS):
            for turn in turns:
                yield name, len(turn), cycles(turn)
    multiple = [(line.split()[0], line.split(None, 1)[1]) for line in MULTIPLE_LOOP]
    yield "load and store multiple, sixteen words", len(multiple), cycles(multiple)


if __name__ == "__main__":
    for name, instructions, modelled in figures(sys.argv[1]):
        print(f"{instructions:4} instructions, {modelled:4} cycles a turn  {name}")
