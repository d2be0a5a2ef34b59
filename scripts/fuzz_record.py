#!/usr/bin/env python3
"""The figures of a forked libFuzzer run (scripts/fuzz.sh --all-cores, --campaign).

    fuzz_record.py --log LOG --target NAME --seconds S --jobs N [--record FILE --least RUNS]

Reads the run's last status line ("#RUNS: cov: C ft: F corp: K ...") and its closing
count ("INFO: fuzzed for RUNS iterations") and prints the executions, time, rate and
coverage.  With --record the figures are added to FILE, a JSON
array of one object per target, and fewer executions than RUNS fail.  Standard library only.
"""

import argparse
import datetime
import json
import os
import re
import subprocess
import sys

STATUS = re.compile(r"^#(\d+): cov: (\d+) ft: (\d+) corp: (\d+)")
# The status line comes when a job brings something new; the end says how many ran.
DONE = re.compile(r"^INFO: fuzzed for (\d+) iterations")


def commit():
    try:
        return subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--seconds", type=int, required=True)
    parser.add_argument("--jobs", type=int, required=True)
    parser.add_argument("--record")
    parser.add_argument("--least", type=int, default=0)
    options = parser.parse_args()

    last = None
    done = None
    with open(options.log, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = STATUS.match(line)
            if m:
                last = m
            m = DONE.match(line)
            if m:
                done = int(m.group(1))
    if last is None:
        print(f"{options.log}: no status line of a forked run", file=sys.stderr)
        return 1
    runs, cov, ft, corpus = (int(g) for g in last.groups())
    if done is not None:
        runs = max(runs, done)
    seconds = max(options.seconds, 1)
    entry = {
        "target": options.target,
        "executions": runs,
        "seconds": options.seconds,
        "exec_per_sec": round(runs / seconds),
        "cov": cov,
        "ft": ft,
        "corpus": corpus,
        "jobs": options.jobs,
        "findings": 0,
        "commit": commit(),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    }
    print(f"{options.target}: {runs} executions in {options.seconds} s ({entry['exec_per_sec']}/s "
          f"on {options.jobs} processes), cov: {cov} ft: {ft} corp: {corpus}")
    if options.record:
        entries = []
        if os.path.exists(options.record):
            with open(options.record, encoding="utf-8") as f:
                entries = json.load(f)
        entries = [e for e in entries if e.get("target") != options.target] + [entry]
        with open(options.record, "w", encoding="utf-8") as f:
            json.dump(entries, f, indent=1)
            f.write("\n")
        if runs < options.least:
            print(f"{options.target}: only {runs} of {options.least} executions", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
