#!/usr/bin/env python3
"""Counts the module's own work around each page on the controller's core: what StdNand, the scheme and
the register layer do for a page of a program and a verify beyond its data path (the page paths of
target_paths.py), per image byte.

usage: target_page_work.py BUILD_DIR [--where]   (--where also tells which functions spend them)

The module is built as for the programmer, the simulated programmer beside it, and the two run together
under qemu-ppc (benchmarks/target/PageWork.cpp). Only the module's own functions are counted, less those
of the data path; the simulator stands where the FPGA and the host would, and its instructions are no
part of the figure. A register access of the module goes through the seam into the simulator, so it
counts as the target's own access function would: its calls are counted, each at the instructions of
platform/target's function. So does a run of accesses that the module hands to the seam in one call,
each call at what it costs on the target: platform/target's run, built with the module's flags and
run under qemu-ppc over memory where the FPGA's registers would be (benchmarks/target/RunCosts.cpp),
the run's own instructions with its loads, stores and fences. The helpers of the compiler's runtime
that the module calls and that run straight through (the register saves and restores of -Os, a bit
count) count at their length. Each figure is the count for 3 image blocks less the count for 1, over
the 2 blocks between, so that power-up and each operation's own start drop out. The counting is
target_count.py's.
"""
import collections
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys

import target_count
import target_paths

ROOT = pathlib.Path(__file__).resolve().parent.parent
BLOCK_BYTES = 64 * 2112
FEW, MANY = 1, 3
# Instructions per image byte of each operation on the accelerated board. The plain board gets the same
# allowance for the module's own work, and beyond it the register accesses that it makes where the state
# machine makes the cycles by itself: the command, address and status cycles of every page, which the
# register trace fixes, each at its cost on the target. Those alone come to almost 0.15 a byte there.
GOAL = 0.15

SIMULATOR = [*sorted(str(source.relative_to(ROOT)) for source in ROOT.glob("sim/*.cpp")),
             "benchmarks/target/PageWork.cpp"]
SIMULATOR_FLAGS = ["-std=c++20", "-O2", "-fno-pie", "-mno-gnu-attribute", f"-I{ROOT}"]
# The module's flags (CMakePresets.json, the module preset), and the check codes built for speed as in
# cmake/LoadModule.cmake.
MODULE_FLAGS = [*target_paths.FLAGS, "-fno-threadsafe-statics"]
CHECK_CODE_FLAGS = ["-O2", "-fno-section-anchors"]
# The seam's single accesses, as the module calls them.
ACCESSES = ["_ZN10controller6Read16Ej", "_ZN10controller6Read32Ej", "_ZN10controller7Write16Ejt",
            "_ZN10controller7Write32Ejj"]
# The seam's runs that the module makes around a page, by the run of benchmarks/target/RunCosts.cpp that
# makes them as a page does: a command, the five address cycles that every page of the compiled-in
# device has in a program and a verify (from a word each, as the page loops give them, or from the
# sockets' words), and the start of a status poll.
RUNS = {"_ZN10controller14LatchedWrite16ERKNS_10LatchLinesEt": "latched-write",
        "_ZN10controller21LatchedSocketCycles16ERKNS_18LatchedSocketLinesESt4spanIKSt5arrayItLj4EELj4294967295EE":
            "latched-socket-cycles-5",
        "_ZN10controller11StartPoll16ERKNS_10LatchLinesEtjtjt": "start-poll",
        "_ZN10controller22LatchedAddressCycles16ERKNS_18LatchedSocketLinesESt4spanIKjLj4294967295EE":
            "latched-address-cycles-5"}
RUN_CALLS = 10
# The compiler's runtime helpers, each of which runs straight through to its return.
HELPERS = re.compile(r"_(save|rest)gpr_\d+(_x)?|__popcountsi2")
# The functions of the data path, counted by target_paths.py; the benchmark's own are not the module's.
DATA_PATH = re.compile(r"CopyData2BRAM|SM_SetNandAddr|SM_Start|SM_DataWriteBuff8|SM_DataCompareBuff8|"
                       r"SM_ProgData_GetResult|SM_VerData_GetResult|DataWriteBuff(8|16)|DataCompareBuff(8|16)|"
                       r"DataWriteSets|DataCompareSets|SocketCycleOf|CompareRun")


# The page loops, built for speed as in cmake/LoadModule.cmake.
PAGE_LOOPS = {"alg/stdnand_program.cpp", "alg/stdnand_verify.cpp", "alg/stdnand_access.cpp",
              "alg/stdnand_image.cpp", "alg/NANDAPI.cpp", "alg/NANDAPI_statemachine.cpp", "bbm/BadBlockMgr.cpp"}
SELF_TEST = re.compile(r"FPGARegisterTest|FPGATest_BRAM")


def module_sources():
    sources = sorted([*ROOT.glob("platform/*.cpp"), *ROOT.glob("alg/*.cpp"), *ROOT.glob("bbm/**/*.cpp")])
    return [source for source in sources if source.name != "lm_blocks.cpp"]


def compile_one(source, target, flags, headers_changed):
    """Compiles unless the object is newer than its source, every header and this script's flags."""
    newest = max(source.stat().st_mtime, headers_changed, pathlib.Path(__file__).stat().st_mtime)
    if target.exists() and target.stat().st_mtime > newest:
        return target
    subprocess.run(["powerpc-linux-gnu-g++", *flags, "-c", source, "-o", target], check=True)
    return target


def build(folder, jobs):
    folder.mkdir(parents=True, exist_ok=True)
    module, simulator = [], []
    headers_changed = max(header.stat().st_mtime for header in ROOT.glob("[abcips]*/**/*.h"))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for source in module_sources():
            flags = [*MODULE_FLAGS, *(CHECK_CODE_FLAGS if source.parent.name == "ecc" else []),
                     *(["-O2"] if source.relative_to(ROOT).as_posix() in PAGE_LOOPS else [])]
            name = "_".join(source.relative_to(ROOT).with_suffix(".o").parts)
            module.append(pool.submit(compile_one, source, folder / name, flags, headers_changed))
        for source in SIMULATOR:
            name = "_".join(pathlib.Path(source).with_suffix(".o").parts)
            simulator.append(pool.submit(compile_one, ROOT / source, folder / name, SIMULATOR_FLAGS, headers_changed))
        module = [job.result() for job in module]
        simulator = [job.result() for job in simulator]
    program = folder / "page_work"
    subprocess.run(["powerpc-linux-gnu-g++", "-static", "-no-pie", *simulator, *module, "-pthread", "-o", program],
                   check=True)
    return program, defined(module) - defined(simulator)


def defined(objects):
    """The functions that the objects define."""
    listing = subprocess.run(["powerpc-linux-gnu-nm", "--defined-only", *objects], check=True,
                             capture_output=True, text=True).stdout
    return {fields[2] for fields in map(str.split, listing.splitlines()) if len(fields) == 3 and fields[1] in "TtWw"}


def logged_ranges(program, module_functions, others):
    """Where qemu need log: the stretches of the program that hold the module's functions and nothing
    else, and the functions `others`."""
    ranges, open_run = [], False
    for name, (start, length) in target_count.function_ranges(program).items():
        if name in others:
            ranges.append([start, length])
            open_run = False
        elif name in module_functions:
            if open_run:
                ranges[-1][1] = start + length - ranges[-1][0]
            else:
                ranges.append([start, length])
            open_run = True
        else:
            open_run = False
    return ranges


def counted(program, board, blocks, module_functions, costs):
    """The module's instructions by function in each operation, accesses at their target cost."""
    # The accelerated board's self-test at initialization is long and runs before the first mark.
    logged = {name for name in module_functions if not SELF_TEST.search(name)}
    only = logged_ranges(program, logged, {"PageWorkMark"})
    phases = target_count.by_phase([program, board, blocks], "PageWorkMark", calls_of=costs, only=only)
    operations = []
    for counts, calls in phases[1:3]:
        work = collections.Counter()
        for name, value in counts.items():
            if name in module_functions and not DATA_PATH.search(name):
                work[name] = value
        for name, value in calls.items():
            work[name] = value * costs[name]
        operations.append(work)
    return operations


def run_costs(folder):
    """What each of RUNS costs a call on the target: the instructions that the target's controller layer
    executes in it."""
    objects = []
    for source in ("platform/target/Controller.cpp", "benchmarks/target/RunCosts.cpp"):
        target = folder / (pathlib.Path(source).stem + "-runs.o")
        flags = [*target_paths.FLAGS, *target_paths.FOR_SPEED.get(source, [])]
        subprocess.run(["powerpc-linux-gnu-g++", *flags, "-c", ROOT / source, "-o", target], check=True)
        objects.append(target)
    program = folder / "run_costs"
    subprocess.run(["powerpc-linux-gnu-g++", "-static", "-no-pie", *objects, "-o", program], check=True)
    controller = defined(objects[:1])
    costs = {}
    for name, run in RUNS.items():
        if name not in controller:
            raise RuntimeError(f"platform/target defines no {name}")
        none = target_count.by_function([program, run, 0])
        some = target_count.by_function([program, run, RUN_CALLS])
        costs[name] = sum(some[function] - none[function] for function in controller) / RUN_CALLS
    return costs


def helper_instructions(program):
    """The instructions of each of the runtime's HELPERS in `program`, none of which may branch before its
    return."""
    costs = {}
    for name, (start, length) in target_count.function_ranges(program).items():
        if not HELPERS.fullmatch(name):
            continue
        listing = subprocess.run(["powerpc-linux-gnu-objdump", "-d", f"--start-address={start:#x}",
                                  f"--stop-address={start + length:#x}", program], check=True, capture_output=True,
                                 text=True).stdout
        instructions = [line.split("\t", 2)[-1] for line in listing.splitlines() if re.match(r"\s*[0-9a-f]+:\s", line)]
        if not instructions or not instructions[-1].startswith("blr") or any(
                re.match(r"b", instruction) for instruction in instructions[:-1]):
            raise RuntimeError(f"{name} does not run straight through")
        costs[name] = len(instructions)
    return costs


def figures(build_dir, jobs=3, where=False):
    """Each board's and operation's page-work per image byte, its goal, and with `where` what each
    function spends of it."""
    folder = pathlib.Path(build_dir) / "target-page-work"
    program, module_functions = build(folder, jobs)
    costs = {**target_paths.access_instructions(build_dir, ACCESSES), **run_costs(folder),
             **helper_instructions(program)}
    work = {}
    for board in ("plain", "accelerated"):
        few = counted(program, board, FEW, module_functions, costs)
        many = counted(program, board, MANY, module_functions, costs)
        for operation, before, after in zip(("program", "verify"), few, many):
            work[board, operation] = {name: (after[name] - before[name]) / ((MANY - FEW) * BLOCK_BYTES)
                                      for name in after}
    for (board, operation), per_function in work.items():
        goal = GOAL + accesses(per_function) - accesses(work["accelerated", operation])
        yield board, operation, sum(per_function.values()), round(goal, 3), per_function if where else None


def accesses(per_function):
    """What the register accesses and runs of accesses cost of an operation's page-work."""
    return sum(share for name, share in per_function.items() if name in ACCESSES or name in RUNS)


if __name__ == "__main__":
    over = False
    for board, operation, value, goal, by_function in figures(sys.argv[1], where="--where" in sys.argv):
        print(f"{board:12} {operation:8} {value:6.3f} per image byte (at most {goal})")
        over |= value > goal
        for name, share in sorted((by_function or {}).items(), key=lambda item: -item[1])[:12]:
            if share >= 0.002:
                print(f"    {share:7.3f}  {name}")
    sys.exit(over)
