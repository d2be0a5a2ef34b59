#!/usr/bin/python3
"""The deepest stack each export of the library can use, from GCC's call-graph files.

Build the library with -fstack-usage -fcallgraph-info=su (see docs/performance.md) and
give the build directory.  Every function's frame comes from its .ci node; calls through a
routine pointer (the hardware layer's services, the adapter-table and bus-walk visitors)
are taken to reach any routine whose address the library hands out.  Routines outside the
library (kernel32, msvcrt, netdtect) run on the same stack but are not counted here; the
report names the ones each deepest path calls.
"""
import glob
import os
import re
import sys

EXPORTS = ["Velmar3FindAdapter@12", "Velmar3GetPhy@12", "Velmar3GetPhyPairs2@40",
           "Velmar3FindPciCards@8", "DllMain@12"]

# Routines reached only through a pointer, by the routines that call through one: the
# services registered with the hardware layer, the visitors of the adapter table and of
# the bus walk.
SERVICES = [r"_ZN3bus13PortReadUcharEj", r"_ZN3bus14PortWriteUcharEjj",
            r"_ZN3bus14PortReadUshortEj", r"_ZN3bus15PortWriteUshortEjj",
            r"_ZN3bus13PortReadUlongEj", r"_ZN3bus14PortWriteUlongEjj",
            r"_ZN5setup12NullService6E.*", r"_ZN5setup12NullService2E.*",
            r"_ZN5setup12NullService1E.*"]
# The hardware layer calls only its services through pointers.  The two walks call the
# visitor their caller hands them: (caller, walk) -> the visitors that caller passes.
HW_LAYER = r"(.*:)?_ZN2hw.*"
WALKS = {
    ("Velmar3FindAdapter@12", r".*PciForEachFunction.*"): [r".*ScanFunction.*"],
    (r".*ScanFunction.*", r".*ForEachMatchingAdapter.*"): [r".*ReportAdapter.*"],
    (r".*ListAdapters.*", r".*ForEachMatchingAdapter.*"): [r".*RecordAdapter.*"],
    ("Velmar3FindPciCards@8", r".*PciForEachFunction.*"): [r".*NoteBridge.*",
                                                           r".*ListAdapters.*"],
}

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "((?:[^"\\]|\\.)*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
BYTES = re.compile(r"(\d+) bytes \((static|dynamic|dynamic,bounded)\)")


def load(build):
    frames, labels, calls = {}, {}, {}
    files = []
    for target in ("velmar3_objects", "velmar3_hw"):
        files += glob.glob(os.path.join(build, "CMakeFiles", target + ".dir", "**", "*.ci"),
                           recursive=True)
    files += glob.glob(os.path.join(build, "CMakeFiles", "velmar3.dir", "**", "*.ci"),
                       recursive=True)
    if not files:
        sys.exit(f"{build}: no .ci files; build with -fstack-usage -fcallgraph-info=su")
    for path in files:
        text = open(path).read()
        for title, label in NODE.findall(text):
            m = BYTES.search(label)
            if m:
                if m.group(2) != "static":
                    sys.exit(f"{title}: frame is {m.group(2)}")
                frames[title] = int(m.group(1))
                first = label.split("\\n")[0]
                labels[title] = first if len(first) > 2 else title
        for source, target in EDGE.findall(text):
            calls.setdefault(source, set()).add(target)
    return frames, labels, calls


def main(build):
    frames, labels, calls = load(build)
    def matching(patterns):
        found = frozenset(t for t in frames if any(re.fullmatch(p, t) for p in patterns))
        if len(found) < len(patterns):
            sys.exit(f"pointer targets {patterns}: found only {sorted(found)}")
        return found

    services = matching(SERVICES)
    walks = [(caller, walk, matching(visitors)) for (caller, walk), visitors in WALKS.items()]

    def bound(caller, callee):
        """The visitors a caller hands to a walk, or None."""
        for c, w, visitors in walks:
            if re.fullmatch(c, caller) and re.fullmatch(w, callee):
                return visitors
        return None

    def callees(f, visitors):
        """(callee, visitors bound for it) for every call f makes."""
        out = set()
        for t in calls.get(f, ()):
            if t != "__indirect_call":
                out.add((t, bound(f, t)))
            elif re.fullmatch(HW_LAYER, f):
                out |= {(s, None) for s in services}
            elif visitors is not None:
                out |= {(v, None) for v in visitors}
            else:
                sys.exit(f"{f}: a call through a pointer this script does not know")
        return out

    memo = {}
    outside = set()

    def deepest(f, visitors, path):
        if f in path:
            sys.exit("recursion: " + " -> ".join(path + [f]))
        key = (f, visitors)
        if key in memo:
            return memo[key]
        own = frames.get(f)
        if own is None:  # outside the library
            outside.add(f)
            memo[key] = (0, [f])
            return memo[key]
        best = (0, [])
        for t, v in sorted(callees(f, visitors), key=lambda c: (c[0], sorted(c[1] or ()))):
            d = deepest(t, v, path + [f])
            if d[0] > best[0] or not best[1]:
                best = d
        memo[key] = (own + best[0], [f] + best[1])
        return memo[key]

    # The library's stack in use when it calls each routine outside it, deepest case.
    reach_memo = {}

    def reach(f, visitors):
        key = (f, visitors)
        if key not in reach_memo:
            own = frames.get(f)
            if own is None:
                reach_memo[key] = {f: 0}
            else:
                out = {}
                for t, v in callees(f, visitors):
                    for x, d in reach(t, v).items():
                        out[x] = max(out.get(x, 0), own + d)
                reach_memo[key] = out
        return reach_memo[key]

    worst = 0
    for export in EXPORTS:
        depth, path = deepest(export, None, [])
        worst = max(worst, depth)
        print(f"{export}: {depth} bytes")
        for f in path:
            own = frames.get(f)
            print(f"    {own if own is not None else '-':>5}  {labels.get(f, f)}")
        calls_out = reach(export, None)
        print("    stack in use at the calls out of the library: " +
              ", ".join(f"{x} {d}" for x, d in sorted(calls_out.items(), key=lambda i: -i[1])))
    print("outside the library, not counted:", ", ".join(sorted(outside)))
    print(f"deepest: {worst} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
