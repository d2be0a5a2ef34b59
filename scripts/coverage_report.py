#!/usr/bin/env python3
"""Line and branch coverage of the library per folder, from an lcov file of llvm-cov.

    coverage_report.py [--strict] --root DIR --unreachable TABLE LCOV

Prints the coverage of setup/, bus/, hw/ and platform/, then every library line that no
test and no replayed fuzz input reaches and every branch outcome never taken, each with
the reason from TABLE when the table explains why nothing can reach it.  With --strict,
anything unexplained fails the run (exit status 1).  TABLE entries that match nothing are
listed as stale.  Standard library only.

TABLE lines (blank lines and lines starting with # are skipped):

    FILE | CODE | REASON

FILE relative to DIR, CODE the line's text without its indentation, exactly; an entry
covers that line where it goes unreached, the branch outcomes on it never taken, and the
unreached lines that follow it without a break (its block).  Closing braces are not listed.
"""

import argparse
import os
import sys

FOLDERS = ("setup", "bus", "hw", "platform")


def read_table(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            first, last = line.find(" | "), line.rfind(" | ")
            if first < 0 or first == last:
                sys.exit(f"{path}:{number}: expected FILE | CODE | REASON")
            key = (line[:first].strip(), line[first + 3:last].strip())
            entries[key] = {"reason": line[last + 3:].strip(), "used": False, "line": number}
    return entries


def read_lcov(path, root):
    """{relative file: {"lines": {n: count}, "branches": {n: [count or None, ...]}}}"""
    files = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("SF:"):
                name = os.path.relpath(line[3:], root)
                current = files.setdefault(name, {"lines": {}, "branches": {}})
            elif line.startswith("DA:") and current is not None:
                number, count = line[3:].split(",")[:2]
                n = int(number)
                current["lines"][n] = max(current["lines"].get(n, 0), int(count))
            elif line.startswith("BRDA:") and current is not None:
                number, block, branch, taken = line[5:].split(",")
                key = (int(block), int(branch))
                outcomes = current["branches"].setdefault(int(number), {})
                count = 0 if taken == "-" else int(taken)
                outcomes[key] = max(outcomes.get(key, 0), count)
            elif line == "end_of_record":
                current = None
    return files


def percent(hit, total):
    return "-" if total == 0 else f"{100.0 * hit / total:.2f}%"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--strict", action="store_true")
    parser.add_argument("--root", required=True)
    parser.add_argument("--unreachable", required=True)
    parser.add_argument("lcov")
    options = parser.parse_args()

    table = read_table(options.unreachable)
    files = read_lcov(options.lcov, options.root)

    totals = {folder: [0, 0, 0, 0] for folder in FOLDERS}  # lines hit, lines, branches hit, all
    # (file, line number, what, code, guard): guard is (file, line, code) of the line that
    # explains an unreached line's whole block: the branch line before it, or its first line.
    unreached = []
    for name in sorted(files):
        folder = name.split("/", 1)[0]
        if folder not in totals:
            continue
        data = files[name]
        t = totals[folder]
        t[0] += sum(1 for c in data["lines"].values() if c > 0)
        t[1] += len(data["lines"])
        for outcomes in data["branches"].values():
            t[2] += sum(1 for c in outcomes.values() if c > 0)
            t[3] += len(outcomes)
        with open(os.path.join(options.root, name), encoding="utf-8") as f:
            source = f.read().split("\n")
        numbers = sorted(set(data["lines"]) | set(data["branches"]))
        # A run of unreached lines is one block: the branch that skips it explains it.
        guard = None  # (file, line, code) of the last line with branch outcomes
        in_run = False
        for n in numbers:
            code = source[n - 1].strip() if n <= len(source) else ""
            if data["lines"].get(n, 1) == 0:
                # A closing brace says nothing its block has not said already.
                if code.strip("{}; ") == "":
                    continue
                if not in_run and guard is not None and table.get(guard[::2]) is None:
                    guard = None
                if not in_run and table.get((name, code)) is not None:
                    guard = (name, n, code)
                unreached.append((name, n, "line never reached", code, guard))
                in_run = True
                continue
            in_run = False
            if data["branches"].get(n):
                guard = (name, n, code)
            outcomes = data["branches"].get(n, {})
            missed = sum(1 for c in outcomes.values() if c == 0)
            if missed:
                what = f"{missed} of {len(outcomes)} branch outcomes never taken"
                unreached.append((name, n, what, code, None))

    print(f"{'folder':<10} {'lines':>17} {'line cover':>11} {'branches':>15} {'branch cover':>13}")
    all_totals = [0, 0, 0, 0]
    for folder in FOLDERS:
        t = totals[folder]
        all_totals = [a + b for a, b in zip(all_totals, t)]
        print(f"{folder + '/':<10} {t[0]:>8} of {t[1]:<5} {percent(t[0], t[1]):>11} "
              f"{t[2]:>6} of {t[3]:<5} {percent(t[2], t[3]):>13}")
    t = all_totals
    print(f"{'all':<10} {t[0]:>8} of {t[1]:<5} {percent(t[0], t[1]):>11} "
          f"{t[2]:>6} of {t[3]:<5} {percent(t[2], t[3]):>13}")

    unexplained = 0
    print()
    if not unreached:
        print("Every library line and branch outcome is reached.")
    else:
        print("Library lines and branch outcomes nothing reaches:")
    for name, n, what, code, run in unreached:
        entry = table.get((name, code))
        if entry is None and run is not None:
            entry = table.get((run[0], run[2]))
        print(f"  {name}:{n}: {what}: {code}")
        if entry:
            entry["used"] = True
            print(f"      cannot be reached: {entry['reason']}")
        else:
            unexplained += 1
            print("      NOT EXPLAINED: no test reaches it, and the table gives no reason")
    stale = [(e["line"], k) for k, e in table.items() if not e["used"]]
    for number, (name, code) in sorted(stale):
        print(f"{options.unreachable}:{number}: stale: {name}: {code} is reached or gone")
    print()
    print(f"{len(unreached)} unreached, {len(unreached) - unexplained} of them explained, "
          f"{unexplained} not explained")
    if options.strict and (unexplained or stale):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
