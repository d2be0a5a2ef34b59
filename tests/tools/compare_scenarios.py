#!/usr/bin/env python3
"""Checks that two scenario folders hold the same runs: after a rewrite (shorthands, the
layout, near-copies merged into "cases"), every case and every variant must still run, with
every assertion it had.

    compare_scenarios.py [--no-variants] [--renamed] OLD NEW

OLD and NEW are scenario folders, or git:REV for tests/scenarios of a revision (of this
repository).  Both are
written out as run_scenarios.py runs them (each case, and each variant of it), and each run is taken as what it runs and checks: machine
(machine_file as the file's JSON, machine_text as it stands), args, expect, expect_exit,
expect_stderr_contains, stats and skip_variants, with objects compared regardless of the
order of their keys; names and descriptions do not count.  The two multisets must be equal:
the runs that differ are listed by name, and the exit status is 1.  --renamed lists the
runs that moved, as OLD NAME -> NEW NAME (for the documents that cite them).  Standard
library only.
"""

import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_scenarios  # noqa: E402
import scenario_variants  # noqa: E402

COMPARED = ("machine", "machine_file", "machine_text", "args", "expect", "expect_exit",
            "expect_stderr_contains", "stats", "skip_variants")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def content(scenario, path):
    out = {}
    for key in COMPARED:
        if key not in scenario:
            continue
        value = scenario[key]
        if key == "machine_file":
            with open(os.path.join(os.path.dirname(path), value), encoding="utf-8") as f:
                value = json.load(f)
        out[key] = value
    return json.dumps(out, sort_keys=True)


def runs(folder, with_variants):
    """{content: [names]} of every case of the folder, and of every variant of it."""
    found = collections.defaultdict(list)
    for path in run_scenarios.scenario_files([folder]):
        stem = os.path.basename(path)[:-len(".json")]
        for case, scenario in run_scenarios.load_cases(path):
            name = stem if case is None else "%s: %s" % (stem, case)
            found[content(scenario, path)].append(name)
            if with_variants:
                for variant, _, changed in scenario_variants.variants(scenario, path):
                    found[content(changed, path)].append("%s [%s]" % (name, variant))
    return found


def folder_of(spec, temp):
    if not spec.startswith("git:"):
        return spec
    out = os.path.join(temp, spec[4:].replace("/", "_"))
    os.makedirs(out)
    # The whole tree: a machine_file may name a machine of examples/.
    archive = subprocess.run(["git", "-C", ROOT, "archive", spec[4:]],
                             check=True, capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", out], input=archive, check=True)
    return os.path.join(out, "tests", "scenarios")


def main():
    parser = argparse.ArgumentParser(description="Compare the runs of two scenario folders.")
    parser.add_argument("--no-variants", action="store_true",
                        help="the cases only, not their variants")
    parser.add_argument("--renamed", action="store_true",
                        help="list the runs whose name changed, old -> new")
    parser.add_argument("old")
    parser.add_argument("new")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="velmar3-compare-") as temp:
        old = runs(folder_of(options.old, temp), not options.no_variants)
        new = runs(folder_of(options.new, temp), not options.no_variants)
    count = {side: sum(len(v) for v in runs_.values()) for side, runs_ in
             (("old", old), ("new", new))}
    lost = []
    gained = []
    for key in set(old) | set(new):
        a, b = old.get(key, []), new.get(key, [])
        if len(a) > len(b):
            lost += sorted(a)[len(b):] if b else sorted(a)
        elif len(b) > len(a):
            gained += sorted(b)[len(a):] if a else sorted(b)
    print("old: %d runs (%d distinct), new: %d runs (%d distinct)"
          % (count["old"], len(old), count["new"], len(new)))
    if options.renamed:
        moved = []
        for key in set(old) & set(new):
            moved += [(a, b) for a, b in zip(sorted(old[key]), sorted(new[key])) if a != b]
        for a, b in sorted(moved):
            print("%s -> %s" % (a, b))
    for name in sorted(lost):
        print("only in old: %s" % name)
    for name in sorted(gained):
        print("only in new: %s" % name)
    if lost or gained:
        print("%d runs differ" % (len(lost) + len(gained)))
        return 1
    print("the same runs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
