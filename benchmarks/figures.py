#!/usr/bin/env python3
"""Prints the cost figures beside their bounds. They are counts, not times, so they repeat.

usage: figures.py BUILD_DIR TARGET_BUILD_DIR

The second is a build for the programmer's core (the module preset), whose programs run under qemu.
"""
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

import target_count
import target_page_work
import target_paths

BUILD = pathlib.Path(sys.argv[1]).resolve()
TARGET_BUILD = pathlib.Path(sys.argv[2]).resolve()
ROOT = pathlib.Path(__file__).resolve().parent.parent
MIB = 1 << 20

INSTRUCTIONS_PER_BYTE = {
    "CheckCode/hamming_512": 1.4,
    "CheckCode/bch_t4": 11,
    "CheckCode/bch_t8": 16,
    "CheckCode/bch_t8_partition_table": 16,
    "CheckCode/bch_t16": 25,
    "CheckCode/reed_solomon_10": 40,
    "CheckCode/reed_solomon_9": 40,
    "CheckCode/crc32": 8,
    "EraseProgramVerify/accelerated": 25,
    "EraseProgramVerify/plain": 250,
}
# The same codes built as the load module is, counted on the controller's own core.
TARGET_INSTRUCTIONS_PER_BYTE = {
    "CheckCode/hamming_512": 1.2,
    "CheckCode/bch_t4": 12.5,
    "CheckCode/bch_t8": 18.7,
    "CheckCode/bch_t8_partition_table": 18.7,
    "CheckCode/bch_t16": 29.6,
    "CheckCode/reed_solomon_10": 30,
    "CheckCode/reed_solomon_9": 30,
    "CheckCode/crc32": 6,
}
DATA_CYCLES_PER_PAGE = {"EraseProgramVerify/accelerated": 528, "EraseProgramVerify/plain": 2112}


def under_callgrind(name, folder):
    """Answers the instructions inside Measured, and the benchmark's counters."""
    profile = folder / "callgrind.out"
    command = ["valgrind", "-q", "--tool=callgrind", "--toggle-collect=Measured", f"--callgrind-out-file={profile}"]
    command += [BUILD / "benchmarks" / "gangnand_benchmarks", f"--benchmark_filter=^{name}$"]
    command += ["--benchmark_min_time=0.01", "--benchmark_format=json"]
    result = json.loads(subprocess.run(command, check=True, capture_output=True).stdout)["benchmarks"][0]
    return int(re.search(r"^totals: (\d+)", profile.read_text(), re.M)[1]), result


def on_the_target(name):
    """Answers the target instructions per byte of one encode, 10 encodes counted minus none."""
    program = [TARGET_BUILD / "benchmarks" / "target" / "check_code_costs", name.removeprefix("CheckCode/")]
    size = int(subprocess.run(["qemu-ppc", *program, "0"], check=True, capture_output=True, text=True).stdout)
    return target_count.per_run(lambda runs: [*program, runs]) / size


def peak_memory(job):
    """Runs a job in the runner and answers its peak resident memory in MiB."""
    runner = subprocess.Popen([BUILD / "gangnand", job], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(runner.pid, 0)
    assert status == 0, f"{job} failed"
    return usage.ru_maxrss * 1024 / MIB


def random_image(path, blocks):
    """Pages of the compiled-in device's shape with random main areas and blank spare areas."""
    with open(path, "wb") as image:
        for _ in range(blocks):
            image.write(b"".join(os.urandom(2048) + b"\xff" * 64 for _ in range(64)))
    return path.stat().st_size


def four_sockets(image, extra=""):
    sockets = "".join(f"[[socket]]\nnumber = {n}\nbad_blocks = [{3 * n}]\n" for n in range(1, 5))
    return f'image = "{image}"\n{extra}[settings]\n"Bad block handling type" = 1\n{sockets}'


def runner_memory_beyond_image(folder):
    """Programs 256 blocks into four chips of the compiled-in device."""
    size = random_image(folder / "image.bin", 256)
    (folder / "job.toml").write_text(four_sockets("image.bin"))
    return peak_memory(folder / "job.toml") - size / MIB


def runner_memory_large(folder):
    """A 2 GiB image on a 16 GiB device, four sockets: erase, program and verify."""
    random_image(folder / "large.bin", 16384)
    device = "[device]\nblocks = 131072\nimage_blocks = 16384\n"
    (folder / "large.toml").write_text(
        'operations = ["identify", "erase", "program", "verify"]\n' + four_sockets("large.bin", device))
    try:
        return peak_memory(folder / "large.toml")
    finally:
        (folder / "large.bin").unlink()


def runner_memory_full_size():
    subprocess.run([sys.executable, ROOT / "examples" / "make_images.py"], check=True, stdout=subprocess.DEVNULL)
    return peak_memory(ROOT / "examples" / "full-size.toml")


def figures(folder):
    target_count.check()
    for name, bound in INSTRUCTIONS_PER_BYTE.items():
        instructions, counters = under_callgrind(name, folder)
        yield f"{name}, instructions per byte", instructions / counters["measured_bytes"], bound
        if name in DATA_CYCLES_PER_PAGE:
            yield f"{name}, accesses per data cycle", counters["accesses_per_page"] / DATA_CYCLES_PER_PAGE[name], 1.10
    for name, bound in TARGET_INSTRUCTIONS_PER_BYTE.items():
        yield f"{name}, target instructions per byte", on_the_target(name), bound
    yield "Runner, MiB beyond the image, 256 blocks on four sockets", runner_memory_beyond_image(folder), 64
    yield "Runner, peak MiB, the full-size example", runner_memory_full_size(), 400
    yield "Runner, peak MiB, 2 GiB image on a 16 GiB device, four sockets", runner_memory_large(folder), 4096
    for path, per_byte, _, goal, _ in target_paths.figures(BUILD):
        yield f"PowerPC {path}, instructions per byte", per_byte, goal
    # StdNand's own work around a page beyond its data path: on the accelerated board the most of the
    # program and the verify; on the plain board each, against its own goal (target_page_work.GOAL).
    work = {f"{board}-{operation}": (value, goal) for board, operation, value, goal, _ in
            target_page_work.figures(BUILD, int(os.environ.get("JOBS", "3")))}
    for what, (value, goal) in work.items():
        print(f"  page-work, {what}: {value:.3f} (at most {goal})", flush=True)
    accelerated = [work["accelerated-program"], work["accelerated-verify"]]
    yield "PowerPC page-work, instructions per byte", max(value for value, _ in accelerated), target_page_work.GOAL
    for operation in ("program", "verify"):
        value, goal = work[f"plain-{operation}"]
        yield f"PowerPC page-work-plain-{operation}, instructions per byte", value, goal

with tempfile.TemporaryDirectory() as scratch:
    over = False
    for what, value, bound in figures(pathlib.Path(scratch)):
        print(f"{what:66} {value:7.2f}  (at most {bound}){'  OVER' if value > bound else ''}", flush=True)
        over |= value > bound
sys.exit(over)
