#!/usr/bin/python3
"""Shows that check_dll.py fails a DLL that lost its hardening.

    check_dll_detects.py VELMAR3_DLL

Writes copies of the built DLL, each broken in one way (NX_COMPAT or DYNAMIC_BASE cleared,
relocations stripped, a section writable and executable), and runs check_dll.py on each:
every copy must fail, naming what broke, while the DLL itself passes.
"""
import os
import subprocess
import sys
import tempfile

import pefile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_dll.py")
RELOC = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]


def no_nx(pe):
    pe.OPTIONAL_HEADER.DllCharacteristics &= ~0x0100


def no_dynamic_base(pe):
    pe.OPTIONAL_HEADER.DllCharacteristics &= ~0x0040


def relocations_stripped(pe):
    pe.FILE_HEADER.Characteristics |= 0x0001
    pe.OPTIONAL_HEADER.DATA_DIRECTORY[RELOC].VirtualAddress = 0
    pe.OPTIONAL_HEADER.DATA_DIRECTORY[RELOC].Size = 0


def writable_code(pe):
    for section in pe.sections:
        if section.Characteristics & 0x20000000:
            section.Characteristics |= 0x80000000


BREAKS = [
    (no_nx, "NX_COMPAT not set"),
    (no_dynamic_base, "DYNAMIC_BASE not set"),
    (relocations_stripped, "relocations stripped"),
    (writable_code, "is writable and executable"),
]


def run(path):
    done = subprocess.run([sys.executable, CHECK, path], capture_output=True, text=True)
    return done.returncode, done.stdout


def main(dll):
    failures = []
    code, out = run(dll)
    if code != 0:
        failures.append("the DLL itself fails the check:\n" + out)
    with tempfile.TemporaryDirectory(prefix="velmar3-dll-") as temp:
        for breaker, message in BREAKS:
            pe = pefile.PE(dll)
            breaker(pe)
            broken = os.path.join(temp, breaker.__name__ + ".dll")
            pe.write(broken)
            pe.close()
            code, out = run(broken)
            if code == 0 or message not in out:
                failures.append(f"{breaker.__name__}: check_dll.py did not report "
                                f"\"{message}\" (exit {code}):\n{out}")
    for line in failures:
        print("FAIL:", line)
    print(f"{dll}: {'every broken copy was caught' if not failures else 'not caught'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
