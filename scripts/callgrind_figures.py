#!/usr/bin/env python3
"""Instructions per port access and per configuration request (scripts/callgrind.sh).

    callgrind_figures.py DIR

Reads DIR/NAME.inclusive, NAME.self (callgrind_annotate) and NAME.json (the velmar3
command's --stats) of the runs probed, table_fixed and scan.  The library's own code is
the self cost of libvelmar3.so; what lies behind its imports (the host glue, the simulated
machine and the C library they call) is the export's inclusive cost less that.  Per port
access, what lies behind is the inclusive cost of the glue's port routines (Detect*Port*):
the two GetPhy runs also differ in configuration requests, which are no port accesses.
Standard library only.
"""

import json
import re
import sys

LINE = re.compile(r"^\s*([\d,]+) \([^)]*\)\s+(.*)$")


def costs(path):
    """[(instructions, "file:function [object]"), ...]"""
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = LINE.match(line)
            if m:
                out.append((int(m.group(1).replace(",", "")), m.group(2)))
    return out


def figures(directory, name, export):
    inclusive = costs(f"{directory}/{name}.inclusive")
    self_costs = costs(f"{directory}/{name}.self")
    total = next(n for n, what in inclusive if what == "PROGRAM TOTALS")
    call = max(n for n, what in inclusive if re.search(rf":{export} \[.*libvelmar3\.so\]$", what))
    library = sum(n for n, what in self_costs if what.endswith("libvelmar3.so]"))
    # Everything behind the port-access imports: the glue's Detect*Port* routines inclusive.
    ports_behind = sum(n for n, what in inclusive
                       if re.match(r"\?\?\?:Detect(Read|Write)Port(Uchar|Ushort|Ulong) \[", what))
    with open(f"{directory}/{name}.json", encoding="utf-8") as f:
        stats = json.load(f)["stats"]
    return {
        "total": total,
        "call": call,
        "library": library,
        "behind": call - library,
        "ports_behind": ports_behind,
        "ports": stats["port_reads"] + stats["port_writes"],
        "requests": stats["config_reads"] + stats["config_writes"],
    }


def main():
    directory = sys.argv[1]
    probed = figures(directory, "probed", "Velmar3GetPhy")
    fixed = figures(directory, "table_fixed", "Velmar3GetPhy")
    scan = figures(directory, "scan", "Velmar3FindAdapter")
    accesses = probed["ports"] - fixed["ports"]
    print(f"GetPhy, probed: {probed['ports']} port accesses, {probed['requests']} requests, "
          f"{probed['call']:,} instructions in the call ({probed['total']:,} in the process)")
    print(f"GetPhy, table-fixed: {fixed['ports']} port accesses, {fixed['requests']} request, "
          f"{fixed['call']:,} instructions in the call")
    print(f"per port access (the difference, {accesses} accesses):")
    per = {key: (probed[key] - fixed[key]) / accesses
           for key in ("library", "behind", "ports_behind", "call")}
    rows = (("the library's own code", per["library"]),
            ("host glue and simulator", per["ports_behind"]),
            ("in all", per["library"] + per["ports_behind"]))
    for what, value in rows:
        print(f"  {what:<26} {value:8.1f} instructions")
    other = probed["requests"] - fixed["requests"]
    print(f"  the two runs' other difference ({other} configuration requests, journaled for the "
          f"command's explanation): {per['behind'] - per['ports_behind']:.1f} per access; "
          f"everything behind the imports together {per['behind']:.1f}")
    print(f"FindAdapter, no adapter: {scan['requests']} configuration requests, "
          f"{scan['call']:,} instructions in the call")
    for key, what in (("library", "the library's own code"),
                      ("behind", "host glue and simulator"),
                      ("call", "in all")):
        print(f"  per request, {what:<26} {scan[key] / scan['requests']:8.1f} instructions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
