#!/usr/bin/env python3
"""Counts the module's own instructions per image byte on its page data paths, built as for the
programmer and run under qemu-ppc over the target's controller layer (benchmarks/target/PagePaths.cpp).

usage: target_paths.py BUILD_DIR [--where]   (--where also tells which functions spend them)

Each figure is the count for 4 pages less the count for 1, over 3 pages of 2,112 bytes, so that the
set-up drops out. The counting is target_count.py's.
"""
import pathlib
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

# Path: bus width in bytes, register accesses for each bus word (on the programmer each a load or a
# store and the fence after it, two instructions), and the bound on the instructions per byte beyond
# them. Plain: 1 write, or a write and a read; each socket's own data: 12, with every socket's page
# ("own") or with one socket that has none ("three"). A byte is one of the page's: of one socket's
# page, where each has its own. The accelerated board makes no accesses of its own for a byte.
PATHS = {
    "accelerated-program": (1, 0, 1.5),
    "accelerated-verify": (1, 0, 1.5),
    "plain-program-8": (1, 1, 2),
    "plain-verify-8": (1, 2, 2.3),
    "plain-program-16": (2, 1, 2),
    "plain-verify-16": (2, 2, 2),
    "own-program-8": (1, 12, 4.6),
    "own-verify-8": (1, 12, 7.9),
    "own-program-16": (2, 12, 4),
    "own-verify-16": (2, 12, 4),
    "three-program-8": (1, 12, 9),
    "three-verify-8": (1, 12, 14.1),
    "three-program-16": (2, 12, 4),
    "three-verify-16": (2, 12, 4),
}


# The controller's runs are the module's hot code and built for speed, as in the module itself.
FOR_SPEED = {"platform/target/Controller.cpp": ["-O2"]}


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


def per_byte(program, path):
    one = target_count.by_function([program, path, 1])
    four = target_count.by_function([program, path, 4])
    bytes_ = 3 * PAGE_BYTES
    where = {name: (four[name] - one[name]) / bytes_ for name in four}
    return (four.total() - one.total()) / bytes_, where


def figures(build_dir, where=False):
    folder = pathlib.Path(build_dir) / "target-paths"
    program = build(folder)
    for path, (word_bytes, accesses, bound) in PATHS.items():
        value, by_function = per_byte(program, path)
        yield path, value, value - 2 * accesses / word_bytes, bound, by_function if where else None


if __name__ == "__main__":
    over = False
    for path, value, beyond, bound, by_function in figures(sys.argv[1], "--where" in sys.argv):
        print(f"{path:22} {value:7.2f} per byte, {beyond:6.2f} beyond the accesses (at most {bound})")
        over |= beyond > bound
        for name, share in sorted((by_function or {}).items(), key=lambda item: -item[1])[:6]:
            if share >= 0.01:
                print(f"    {share:7.2f}  {name}")
    sys.exit(over)
