#!/usr/bin/env python3
"""Counts the module's own instructions per image byte on its page data paths, built as for the
programmer and run under qemu-ppc over the target's controller layer (benchmarks/target/PagePaths.cpp).

usage: target_paths.py BUILD_DIR [--where]   (--where also tells which functions spend them)

Each figure is the count for 4 pages less the count for 1, over 3 pages of 2,112 bytes, so that the
set-up drops out. qemu logs every translated block and every run of one; their sizes add up.
"""
import collections
import pathlib
import re
import subprocess
import sys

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
# them. Plain: 1 write, or a write and a read; each socket's own data: 12. A byte is one of the page's,
# on the accelerated board with no accesses of its own.
PATHS = {
    "accelerated-program": (1, 0, 1.5),
    "accelerated-verify": (1, 0, 1.5),
    "plain-program-8": (1, 1, 2),
    "plain-verify-8": (1, 2, 3.5),
    "plain-program-16": (2, 1, 2),
    "plain-verify-16": (2, 2, 2),
    "own-program-8": (1, 12, 17),
    "own-verify-8": (1, 12, 19),
    "own-program-16": (2, 12, 9),
    "own-verify-16": (2, 12, 10),
}


def build(folder):
    folder.mkdir(parents=True, exist_ok=True)
    objects = []
    for source in SOURCES:
        target = folder / (pathlib.Path(source).stem + ".o")
        subprocess.run(["powerpc-linux-gnu-g++", *FLAGS, "-c", ROOT / source, "-o", target], check=True)
        objects.append(target)
    program = folder / "page_paths"
    subprocess.run(["powerpc-linux-gnu-g++", "-static", "-no-pie", *objects, "-o", program], check=True)
    return program


def count(program, path, pages, folder):
    """Answers the instructions that ran, in all and by function."""
    log = folder / f"{path}-{pages}.log"
    subprocess.run(["qemu-ppc", "-d", "in_asm,exec,nochain", "-D", log, program, path, str(pages)], check=True)
    sizes, by_function, block, total = {}, collections.Counter(), None, 0
    with open(log) as lines:
        for line in lines:
            if line.startswith("Trace "):
                fields = re.match(r"Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/[^\]]*\] ?(\S*)", line)
                size = sizes[int(fields[1], 16)]
                total += size
                by_function[fields[2]] += size
            elif line.startswith("0x"):
                address = int(line.split(":")[0], 16)
                if block is None:
                    block = address
                    sizes[block] = 0
                sizes[block] += 1
            elif not line.strip() or line.startswith("---"):
                block = None
    log.unlink()
    return total, by_function


def per_byte(program, path, folder):
    one, one_by = count(program, path, 1, folder)
    four, four_by = count(program, path, 4, folder)
    bytes_ = 3 * PAGE_BYTES
    where = {name: (four_by[name] - one_by[name]) / bytes_ for name in four_by}
    return (four - one) / bytes_, where


def figures(build_dir, where=False):
    folder = pathlib.Path(build_dir) / "target-paths"
    program = build(folder)
    for path, (word_bytes, accesses, bound) in PATHS.items():
        value, by_function = per_byte(program, path, folder)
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
