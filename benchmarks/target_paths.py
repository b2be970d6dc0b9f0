#!/usr/bin/env python3
"""Counts the module's own instructions per image byte on its page data paths, built as for the
programmer and run under qemu-ppc over the target's controller layer (benchmarks/target/PagePaths.cpp).

usage: target_paths.py BUILD_DIR [--where]   (--where also tells which functions spend them)

Each figure is the count for 4 pages less the count for 1, over 3 pages of 2,112 bytes, so that the
set-up drops out. The counting is target_count.py's.
"""
import pathlib
import re
import subprocess
import sys

import target_count

ROOT = pathlib.Path(__file__).resolve().parent.parent
PAGE_BYTES = 2112
SOURCES = ["alg/NANDAPI.cpp", "alg/NANDAPI_statemachine.cpp", "alg/NANDAPI_selftest.cpp", "platform/Host.cpp",
           "platform/HostBuffer.cpp", "platform/LM_Phapi.cpp", "platform/Text.cpp", "platform/Diagnostics.cpp",
           "platform/target/Controller.cpp", "benchmarks/target/PagePaths.cpp"]
# The module's flags. The objects carry no floating-point tag, so that they link with the hard-float C
# library of the emulated Linux; nothing here passes a floating-point value.
FLAGS = ["-std=c++20", "-mcpu=860", "-msoft-float", "-Os", "-fno-pie", "-mno-gnu-attribute", f"-I{ROOT}"]

# Path: bus width in bytes, the instructions that its register accesses take for each bus word, and
# the goal for its instructions per byte, the whole path counted. A byte is one of the page's: of one
# socket's page, where each has its own. On the programmer an access is its load or store, with the
# fences of platform/target/Controller.cpp: a plain word is one store to program, and a store, a fence,
# a load and a fence to verify; a cycle of each socket's own data ("own", or "three" with one socket
# that has none) is twelve accesses, two of them loads for a compare and one for a write, with a fence
# on either side of each load but the one whose value the next store is built from.
#
# A plain compare word needs both of its fences: the store before the port's load, and the load before
# the next word's store, which nothing else keeps behind it. So its least is six instructions a word
# (the word fetched, the store, two fences, the load, the OR of what it read) and its goal stands just
# above that. The 16-bit and three-socket goals are their earlier figures, with a fence after every
# access, brought down in the proportion of the 8-bit path that they stand beside.
PATHS = {
    "accelerated-program": (1, 0, 0.70),
    "accelerated-verify": (1, 0, 0.72),
    "plain-program-8": (1, 1, 2.4),
    "plain-verify-8": (1, 4, 6.3),
    "plain-program-16": (2, 1, 1.2),
    "plain-verify-16": (2, 4, 3.2),
    "own-program-8": (1, 14, 20),
    "own-verify-8": (1, 15, 24),
    "own-program-16": (2, 14, 10),
    "own-verify-16": (2, 15, 12),
    "three-program-8": (1, 14, 23),
    "three-verify-8": (1, 15, 28.6),
    "three-program-16": (2, 14, 10),
    "three-verify-16": (2, 15, 12),
}


# The controller's runs and the page loops are the module's hot code and built for speed, as in the
# module itself (cmake/LoadModule.cmake).
FOR_SPEED = {"platform/target/Controller.cpp": ["-O2"], "alg/NANDAPI.cpp": ["-O2"],
             "alg/NANDAPI_statemachine.cpp": ["-O2"]}


def build(folder):
    folder.mkdir(parents=True, exist_ok=True)
    objects = []
    for source in SOURCES:
        target = folder / (pathlib.Path(source).stem + ".o")
        flags = [*FLAGS, *FOR_SPEED.get(source, [])]
        subprocess.run(["powerpc-linux-gnu-g++", *flags, "-c", ROOT / source, "-o", target], check=True)
        objects.append(target)
    program = folder / "page_paths"
    subprocess.run(["powerpc-linux-gnu-g++", "-static", "-no-pie", *objects, "-o", program], check=True)
    return program


def access_instructions(build_dir, names):
    """The instructions of each of the controller's functions `names`, each of which runs straight
    through: an access as the module makes it on the programmer."""
    folder = pathlib.Path(build_dir) / "target-paths"
    folder.mkdir(parents=True, exist_ok=True)
    source = "platform/target/Controller.cpp"
    target = folder / "Controller-accesses.o"
    subprocess.run(["powerpc-linux-gnu-g++", *FLAGS, *FOR_SPEED[source], "-c", ROOT / source, "-o", target],
                   check=True)
    listing = subprocess.run(["powerpc-linux-gnu-objdump", "-d", target], check=True, capture_output=True,
                             text=True).stdout
    counts, name = {}, None
    for line in listing.splitlines():
        if line.endswith(">:"):
            name = line.split("<", 1)[1][:-2]
            counts[name] = 0
        elif name is not None and re.match(r"\s+[0-9a-f]+:\s", line):
            counts[name] += 1
            if name in names and re.search(r"\s(b|beq|bne|blt|bgt|ble|bge|bdnz|bl)\s", line):
                raise RuntimeError(f"{name} does not run straight through")
    return {name: counts[name] for name in names}


def per_byte(program, path):
    one = target_count.by_function([program, path, 1])
    four = target_count.by_function([program, path, 4])
    bytes_ = 3 * PAGE_BYTES
    where = {name: (four[name] - one[name]) / bytes_ for name in four}
    return (four.total() - one.total()) / bytes_, where


def figures(build_dir, where=False):
    folder = pathlib.Path(build_dir) / "target-paths"
    program = build(folder)
    for path, (word_bytes, access_instructions, goal) in PATHS.items():
        value, by_function = per_byte(program, path)
        yield path, value, value - access_instructions / word_bytes, goal, by_function if where else None


if __name__ == "__main__":
    over = False
    for path, value, beyond, bound, by_function in figures(sys.argv[1], "--where" in sys.argv):
        print(f"{path:22} {value:7.2f} per byte (at most {bound}), {beyond:6.2f} beyond the accesses")
        over |= value > bound
        for name, share in sorted((by_function or {}).items(), key=lambda item: -item[1])[:6]:
            if share >= 0.01:
                print(f"    {share:7.2f}  {name}")
    sys.exit(over)
