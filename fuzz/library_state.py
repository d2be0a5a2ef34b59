#!/usr/bin/env python3
"""Fails when the library holds writable data beyond the state a fresh load starts from.

    library_state.py [--stamp FILE] OBJECT ...

The fuzz targets link the library in and, before every input, reset exactly the globals
named below (fuzz/harness.cpp, AttachLibrary) instead of loading it afresh.  That is only a
fresh load as long as these are all the library's writable data: a new global, or a static
inside a function, would carry state from one input into the next.  Standard library only.
"""

import argparse
import subprocess
import sys

# Kept in step with AttachLibrary.
KNOWN = {
    "bus::CurrentBusType",
    "bus::CurrentBusNumber",
    "setup::HwReady",
    "bus::DetectionDevice",
    "setup::ResultText",
    "hw::Services",
}
# What the sanitizers and the coverage instrumentation add to every object.
TOOLING = ("__asan", "___asan", "__odr_asan", "__sancov", "__ubsan", "__sanitizer", ".L",
           "__start_", "__stop_", "__unnamed_")


def writable(section):
    """Data that stays writable once loaded (.data.rel.ro is sealed after relocation)."""
    if section.startswith(".data.rel.ro"):
        return False
    return section.startswith((".data", ".bss", ".tbss", ".tdata")) or section == "*COM*"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stamp")
    parser.add_argument("objects", nargs="+")
    options = parser.parse_args()
    out = subprocess.run(["objdump", "-t", "-C"] + options.objects, check=True,
                         capture_output=True, text=True).stdout
    unknown = set()
    for line in out.splitlines():
        # address, flags (7 columns), section, size and name
        if len(line) < 26 or line[23] != "O":
            continue
        fields = line[25:].split(None, 2)
        if len(fields) != 3 or not writable(fields[0]):
            continue
        name = fields[2]
        if name.startswith(TOOLING) or name in KNOWN:
            continue
        unknown.add(name)
    if unknown:
        print("library_state.py: the library holds writable data the fuzz harness does not "
              "reset before each input: " + ", ".join(sorted(unknown)), file=sys.stderr)
        return 1
    if options.stamp:
        with open(options.stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
