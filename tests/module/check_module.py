#!/usr/bin/env python3
"""Checks the load module as the OS loader and the host's tools will find it.

usage: check_module.py gangnand.elf SOURCE_DIR
"""
import datetime
import pathlib
import re
import struct
import subprocess
import sys
import tempfile

ELF, SOURCE = sys.argv[1], pathlib.Path(sys.argv[2])
SIZE_LIMIT = 768 * 1024

CONFIGURATION = (
    b"OSE_LM_IDENTITY=7F3D2E18\n"
    b"OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    b"OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    b"OSE_LM_POOL_SIZE=0x8000\n"
    b"OSE_LM_SUPERVISOR_MODE=YES\n"
    b"OSE_LM_MAIN_NAME=7F3D2E18\n"
    b"OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    b"OSE_LM_MAIN_PRIORITY=20\n"
)
SIGNATURE = (
    rb"OS=OSE 4\.3\.1\nCompiler=[ -~]+\nBuilddate=[A-Z][a-z]+ \d\d \d{4} \d\d:\d\d:\d\d\n"
    rb"Encryption=1\nSignature=[0-9A-F]{44}\0+"
)

OS_CALLS = r"alloc|send|receive|sender|free_buf|current_process|delay|os_\w+"
C_RUNTIME = r"abort|mem(chr|cmp|cpy|move|set)|str(cmp|len|toul|toull)|rand|vsnprintf"
# Integer helpers only: a floating-point one has sf or df in its name.
COMPILER_RUNTIME = r"__\w+[sd]i[23]|_(save|rest)gpr_\w+|_Unwind_Resume|__cxa_\w+|__gxx_personality_v0|__dso_handle"
CXX_RUNTIME = r"operator (new|delete)\(.*|vtable for __cxxabiv1::.*|std::__throw_\w+\(.*|std::__cxx11::basic_string<char,.*|std::terminate\(\)"


def tool(name, *arguments):
    return subprocess.run([f"powerpc-linux-gnu-{name}", *arguments], check=True, capture_output=True, text=True).stdout


def section(name):
    with tempfile.NamedTemporaryFile() as file:
        tool("objcopy", "-O", "binary", "-j", name, ELF, file.name)
        return pathlib.Path(file.name).read_bytes()


def is_relocatable_big_endian_powerpc():
    header = pathlib.Path(ELF).read_bytes()[:20]
    return header[:6] == b"\x7fELF\x01\x02" and struct.unpack(">HH", header[16:]) == (1, 20)


def configuration_is_exact():
    header = struct.pack(">III8xI12x32s", 0x2BAD4ADA, 0x1000, 270, 0, b"OSE load module")
    relocations = re.findall(r"^([0-9a-f]{8}) (\S+) +(\S+)", tool("objdump", "-r", "-j", ".lmcon", ELF), re.M)
    points_to_itself = relocations in ([("00000014", "R_PPC_ADDR32", name)] for name in ("lm_configuration", ".lmcon"))
    return section(".lmcon") == header + CONFIGURATION.ljust(4096, b"\0") and points_to_itself


def signature_is_exact():
    block = section(".algo_sig")
    header = b"Tavorine Corporation Algorithm".ljust(40, b"\0")
    return len(block) == 1052 and block[:40] == header and re.fullmatch(SIGNATURE, block[40:])


def is_dated_by_its_build():
    """The date is taken after the module's code was compiled, not when the build folder was made."""
    date = re.search(rb"Builddate=([^\n]*)\n", section(".algo_sig")).group(1).decode()
    built = datetime.datetime.strptime(date, "%B %d %Y %H:%M:%S").replace(tzinfo=datetime.timezone.utc)
    objects = list((pathlib.Path(ELF).parent / "CMakeFiles" / "gangnand_module.dir").rglob("*.o"))
    compiled = max(int(path.stat().st_mtime) for path in objects)
    linked = pathlib.Path(ELF).stat().st_mtime
    print(f"built {date}; code compiled {compiled - built.timestamp():+.0f} s from then")
    return objects and compiled <= built.timestamp() <= linked


def needs_only_the_os_and_the_runtime():
    allowed = re.compile("|".join([OS_CALLS, C_RUNTIME, COMPILER_RUNTIME, CXX_RUNTIME]))
    strangers = [name for name in tool("nm", "-u", "-C", "-j", ELF).splitlines() if not allowed.fullmatch(name)]
    for name in strangers:
        print("undefined:", name)
    return not strangers


def has_its_entry_and_every_scheme():
    symbols = tool("nm", "-C", "--defined-only", ELF)
    registered = set(re.findall(r"RegisterScheme<.*?, (\d+)u, \d+u>::m_descriptor", symbols))
    listed = re.findall(r"^ +(\S+\.cpp)", (SOURCE / "bbm" / "schemes.cmake").read_text(), re.M)
    print(f"{len(registered)} schemes")
    return re.search(r" T main$", symbols, re.M) and len(registered) == len(listed)


def fits():
    code, data, zeroed = map(int, tool("size", ELF).splitlines()[1].split()[:3])
    print(f"code and constants: {code + data} bytes of at most {SIZE_LIMIT}; zeroed data: {zeroed} bytes")
    return code + data <= SIZE_LIMIT


def includes_point_one_way():
    layers = {"include": [], "platform": ["include"], "bbm/ecc": ["include"], "bbm": ["include", "platform"]}
    layers["alg"] = [*layers["bbm"], "bbm"]
    wrong = [
        f"{file} includes {header}"
        for folder, below in layers.items()
        for file in (SOURCE / folder).rglob("*.[ch]*")
        for header in re.findall(r'#include "(.*)"', file.read_text())
        if not header.startswith(tuple(f"{name}/" for name in [folder, *below]))
    ]
    for line in wrong:
        print(line)
    return not wrong


CHECKS = [
    is_relocatable_big_endian_powerpc,
    configuration_is_exact,
    signature_is_exact,
    is_dated_by_its_build,
    needs_only_the_os_and_the_runtime,
    has_its_entry_and_every_scheme,
    fits,
    includes_point_one_way,
]
failed = [check.__name__ for check in CHECKS if not check()]
sys.exit(f"FAILED: {', '.join(failed)}" if failed else 0)
