#!/usr/bin/env python3
"""Runs scenario files through the velmar3 command and compares its JSON output.

    run_scenarios.py --command VELMAR3 [--wine WINE_RUN] DIR_OR_FILE ...

A scenario is DIR/NAME.json (files of sub-folders are not scenarios: machine files live
there):

    {
      "description": "what it shows",
      "machine": {...}            the machine, written to a temporary file, or
      "machine_file": "PATH"      a machine file, relative to the scenario, or
      "machine_text": "TEXT"      the machine file's text as it stands (for broken JSON);
                                  none of them: the command's built-in sample machine
      "args": ["call", "FindAdapter", ...],   "{machine}" stands for the machine file
      "stats": true,              false: leave out --stats
      "expect": {...},            the exact JSON object printed
      "expect_exit": 0,           2 (bad input): also exactly one line on standard error
      "expect_stderr_contains": "..."   in the error's text (under --json, the "error" field)
    }

detect and call run with --machine FILE --json --stats added (--stats also when "stats"
is false: the runner then leaves the counts out of the comparison); machine check and
eeprom inspect with --json.  Every run that prints counts must report no breach of the
line discipline on either serial bus (LINE_KEYS are zero); an expected "stats" object
that leaves those keys out is compared without them.
The "machine" field that every detect and call output carries must
name the machine the scenario gave ("built-in sample" without one); an "expect" without
that field leaves it to this check.  With --wine the Windows command runs under WINE_RUN; it cannot
trace, so --trace is dropped from the arguments and "trace" from the expected object.
A failed run or expectation leaves a non-zero exit status.  Standard library only.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

KEYS = {"description", "machine", "machine_file", "machine_text", "args", "stats", "expect",
        "expect_exit", "expect_stderr_contains"}
TIMEOUT = 120
# The simulated machine counts every breach of the line discipline on the EEPROM bus and
# the management bus; no scenario, faulty device or not, may see the library commit one.
LINE_KEYS = ("eeprom_line_violations", "mii_line_violations")


class ScenarioError(Exception):
    pass


def kind(value):
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, (int, float)):
        return "number"
    if isinstance(value, str):
        return "string"
    if isinstance(value, list):
        return "array"
    if isinstance(value, dict):
        return "object"
    return "null"


def show(value):
    text = json.dumps(value)
    return text if len(text) <= 120 else text[:117] + "..."


def differences(expected, actual, path=""):
    """Every place where actual differs from expected, as readable lines."""
    where = path or "/"
    if kind(expected) != kind(actual):
        return ["%s: expected %s, got %s" % (where, show(expected), show(actual))]
    if isinstance(expected, dict):
        out = []
        for key in expected:
            if key not in actual:
                out.append("%s/%s: missing (expected %s)" % (path, key, show(expected[key])))
            else:
                out += differences(expected[key], actual[key], "%s/%s" % (path, key))
        for key in actual:
            if key not in expected:
                out.append("%s/%s: not expected (got %s)" % (path, key, show(actual[key])))
        return out
    if isinstance(expected, list):
        out = []
        for i in range(min(len(expected), len(actual))):
            out += differences(expected[i], actual[i], "%s/%d" % (path, i))
        for i in range(len(actual), len(expected)):
            out.append("%s/%d: missing (expected %s)" % (path, i, show(expected[i])))
        for i in range(len(expected), len(actual)):
            out.append("%s/%d: not expected (got %s)" % (path, i, show(actual[i])))
        return out
    if expected != actual:
        return ["%s: expected %s, got %s" % (where, show(expected), show(actual))]
    return []


def load_scenario(path):
    with open(path, encoding="utf-8") as f:
        try:
            scenario = json.load(f)
        except json.JSONDecodeError as e:
            raise ScenarioError("not JSON: %s" % e)
    if not isinstance(scenario, dict):
        raise ScenarioError("a scenario is a JSON object")
    unknown = sorted(set(scenario) - KEYS)
    if unknown:
        raise ScenarioError("unknown keys: %s" % ", ".join(unknown))
    if not isinstance(scenario.get("description"), str):
        raise ScenarioError("\"description\" (text) is missing")
    args = scenario.get("args")
    if not isinstance(args, list) or not args or not all(isinstance(a, str) for a in args):
        raise ScenarioError("\"args\" must be a non-empty list of strings")
    if len([k for k in ("machine", "machine_file", "machine_text") if k in scenario]) > 1:
        raise ScenarioError("give one of machine, machine_file, machine_text")
    if scenario.get("expect_exit", 0) == 0 and "expect" not in scenario:
        raise ScenarioError("\"expect\" is missing")
    return scenario


def machine_path(scenario, scenario_path, temp_dir):
    if "machine_file" in scenario:
        return os.path.abspath(os.path.join(os.path.dirname(scenario_path),
                                            scenario["machine_file"]))
    if "machine" in scenario or "machine_text" in scenario:
        text = scenario.get("machine_text")
        if text is None:
            text = json.dumps(scenario["machine"], indent=1)
        path = os.path.join(temp_dir, os.path.basename(scenario_path))
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path
    return None


def command_line(options, scenario, machine):
    args = list(scenario["args"])
    if options.wine:
        args = [a for a in args if a != "--trace"]
    if "{machine}" in args and machine is None:
        raise ScenarioError("\"{machine}\" in args, but the scenario names no machine")
    args = [machine if a == "{machine}" else a for a in args]
    if args[0] in ("detect", "call"):
        if machine is not None:
            args += ["--machine", machine]
        args += ["--json", "--stats"]
    elif args[:2] in (["machine", "check"], ["eeprom", "inspect"]):
        args.append("--json")
    if options.wine:
        return [options.wine, options.command] + args
    return [options.command] + args


def line_discipline(scenario, expect, actual):
    """Problems with the line-discipline counts; takes from actual what is not compared."""
    if scenario["args"][0] not in ("detect", "call") or not isinstance(actual, dict):
        return []
    stats = actual.get("stats")
    if not isinstance(stats, dict):
        return ["no \"stats\" object in the output"]
    problems = ["stats/%s: %s breaches of the line discipline, expected none"
                % (key, show(stats.get(key))) for key in LINE_KEYS if stats.get(key) != 0]
    if not scenario.get("stats", True):
        del actual["stats"]
    else:
        wanted = expect.get("stats", {}) if isinstance(expect, dict) else {}
        for key in LINE_KEYS:
            if key not in wanted:
                stats.pop(key, None)
    return problems


def run_one(options, path, temp_dir):
    """Problems found running one scenario; empty when it passed."""
    scenario = load_scenario(path)
    machine = machine_path(scenario, path, temp_dir)
    argv = command_line(options, scenario, machine)
    try:
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return ["no answer within %d s: %s" % (TIMEOUT, " ".join(argv))]
    stdout = done.stdout.decode("utf-8", "replace")
    stderr = done.stderr.decode("utf-8", "replace")
    problems = []
    want_exit = scenario.get("expect_exit", 0)
    if done.returncode != want_exit:
        problems.append("exit status %d, expected %d" % (done.returncode, want_exit))
    # Bad input is answered with exactly one line.
    if want_exit == 2 and len(stderr.splitlines()) != 1:
        problems.append("standard error holds %d lines, expected one" % len(stderr.splitlines()))
    # Under --json an error is one JSON object with the text and the exit status.
    error_text = stderr
    if want_exit != 0 and "--json" in argv:
        try:
            error = json.loads(stderr)
        except json.JSONDecodeError:
            error = None
        if (not isinstance(error, dict) or not isinstance(error.get("error"), str)
                or error.get("exit_status") != done.returncode):
            problems.append("standard error is not a JSON error object: %s" % show(stderr))
        else:
            error_text = error["error"]
    want_err = scenario.get("expect_stderr_contains")
    if want_err is not None and want_err not in error_text:
        problems.append("standard error lacks %s" % show(want_err))
    if "expect" in scenario:
        expect = scenario["expect"]
        if options.wine and isinstance(expect, dict):
            expect = {k: v for k, v in expect.items() if k != "trace"}
        lines = stdout.splitlines()
        if len(lines) != 1:
            problems.append("expected one line of output, got %d" % len(lines))
        try:
            actual = json.loads(stdout)
        except json.JSONDecodeError as e:
            problems.append("output is not JSON (%s)" % e)
        else:
            problems += line_discipline(scenario, expect, actual)
            if (scenario["args"][0] in ("detect", "call") and isinstance(actual, dict)
                    and isinstance(expect, dict) and "machine" not in expect):
                want = machine if machine is not None else "built-in sample"
                if actual.get("machine") != want:
                    problems.append("/machine: expected %s, got %s"
                                    % (show(want), show(actual.get("machine"))))
                actual.pop("machine", None)
            problems += differences(expect, actual)
    elif want_exit != 0 and stdout:
        problems.append("output on a failed run: %s" % show(stdout))
    if problems:
        problems.insert(0, "ran: " + " ".join(argv))
        if stderr.strip():
            problems.append("standard error: " + stderr.strip().replace("\n", " | "))
    return problems


def scenario_files(targets):
    files = []
    for target in targets:
        if os.path.isdir(target):
            files += sorted(os.path.join(target, name) for name in os.listdir(target)
                            if name.endswith(".json")
                            and os.path.isfile(os.path.join(target, name)))
        else:
            files.append(target)
    return files


def main():
    parser = argparse.ArgumentParser(description="Run velmar3 scenario files.")
    parser.add_argument("--command", required=True, help="the velmar3 command")
    parser.add_argument("--wine", help="wine-run.sh: run the Windows command under Wine")
    parser.add_argument("targets", nargs="+", help="scenario folders or files")
    options = parser.parse_args()

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="velmar3-scenarios-") as temp_dir:
        for path in scenario_files(options.targets):
            name = os.path.basename(path)
            try:
                problems = run_one(options, path, temp_dir)
            except (ScenarioError, OSError) as e:
                problems = ["scenario file: %s" % e]
            if problems:
                failed += 1
                print("FAIL %s" % name)
                for line in problems:
                    print("    " + line)
            else:
                passed += 1
                print("ok   %s" % name)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
