#!/usr/bin/env python3
"""Runs scenario files through the velmar3 command and compares its JSON output.

    run_scenarios.py --command VELMAR3 [--wine WINE_RUN] DIR_OR_FILE ...
    run_scenarios.py --expand OUT_DIR DIR_OR_FILE ...   one plain scenario file a case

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

A family of scenarios that differ in a few places is one file: the keys above make the
base, and "cases" lists what each case changes,

      "cases": [{"name": "c220",  the case, reported as FILE.json: c220
                 "patch": [{"op": "replace", "path": "/machine/pci/1/device_id",
                            "value": "0xC220"}, ...],   JSON Patch (RFC 6902: add,
                                                         replace, remove) on the base
                 "args": [...], ...}]                    any other key replaces the base's

A value {"$ref": "NAME"} anywhere stands for the JSON of fragments/NAME.json next to the
scenario (the standard EEPROM description, for one), in the base as in a patch's values;
a patch path reaches into the base with its references resolved.

detect and call run with --machine FILE --json --stats added (--stats also when "stats"
is false: the runner then leaves the counts out of the comparison); machine check and
eeprom inspect with --json.  Every run that prints counts must report no breach of the
line discipline on either serial bus and no byte written to an EEPROM (the LINE_KEYS are
zero); an expected "stats" object that leaves those keys out is compared without them.
The "machine" field that every detect and call output carries must
name the machine the scenario gave ("built-in sample" without one); an "expect" without
that field leaves it to this check.  With --wine the Windows command runs under WINE_RUN; it cannot
trace, so --trace is dropped from the arguments and "trace" from the expected object.
A failed run or expectation leaves a non-zero exit status.  Standard library only.
"""

import argparse
import copy
import json
import os
import re
import subprocess
import sys
import tempfile

KEYS = {"description", "machine", "machine_file", "machine_text", "args", "stats", "expect",
        "expect_exit", "expect_stderr_contains"}
CASE_KEYS = KEYS | {"name", "patch"}
FRAGMENT_NAME = re.compile(r"^[a-z0-9_]+$")
TIMEOUT = 120
# What Wine's client code prints when the wine server goes away under it ("wine client
# error:0: recvmsg: Connection reset by peer").
WINE_LOST_SERVER = b"wine client error"
# The simulated machine counts every breach of the line discipline on the EEPROM bus and
# the management bus, and every data byte sent to an EEPROM after a word address (the
# library only reads it); no scenario, faulty device or not, may see the library commit
# one, unless it states the count (a machine that takes some of an adapter's ports).
LINE_KEYS = ("eeprom_line_violations", "mii_line_violations", "eeprom_timing_violations",
             "eeprom_writes")
WHAT_IS_COUNTED = {"eeprom_line_violations": "breaches of the line discipline",
                   "mii_line_violations": "breaches of the line discipline",
                   "eeprom_timing_violations": "clock rises before the EEPROM's output was valid",
                   "eeprom_writes": "bytes written to an EEPROM"}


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


def resolve(value, folder):
    """value with every {"$ref": NAME} replaced by fragments/NAME.json, itself resolved."""
    if isinstance(value, dict):
        if set(value) == {"$ref"}:
            name = value["$ref"]
            if not isinstance(name, str) or not FRAGMENT_NAME.match(name):
                raise ScenarioError("a $ref names a fragment: lower-case letters, digits, _")
            path = os.path.join(folder, "fragments", name + ".json")
            try:
                with open(path, encoding="utf-8") as f:
                    return resolve(json.load(f), folder)
            except (OSError, json.JSONDecodeError) as e:
                raise ScenarioError("fragment %s: %s" % (name, e))
        return {k: resolve(v, folder) for k, v in value.items()}
    if isinstance(value, list):
        return [resolve(v, folder) for v in value]
    return value


def pointer(doc, path):
    """The container a JSON Pointer's last step lands in, and that step."""
    if not isinstance(path, str) or not path.startswith("/"):
        raise ScenarioError("a patch path is a JSON Pointer: %s" % show(path))
    steps = [p.replace("~1", "/").replace("~0", "~") for p in path[1:].split("/")]
    node = doc
    for step in steps[:-1]:
        try:
            node = node[int(step)] if isinstance(node, list) else node[step]
        except (KeyError, IndexError, ValueError, TypeError):
            raise ScenarioError("patch path %s: no %s" % (path, step))
    return node, steps[-1]


def apply_patch(doc, ops):
    if not isinstance(ops, list):
        raise ScenarioError("\"patch\" is a list of operations")
    for op in ops:
        if not isinstance(op, dict) or op.get("op") not in ("add", "replace", "remove"):
            raise ScenarioError("a patch operation is add, replace or remove: %s" % show(op))
        node, step = pointer(doc, op.get("path"))
        kind_of = op["op"]
        if kind_of != "remove" and "value" not in op:
            raise ScenarioError("patch %s %s: no value" % (kind_of, op["path"]))
        try:
            if isinstance(node, list):
                index = len(node) if step == "-" and kind_of == "add" else int(step)
                if kind_of == "add":
                    if index > len(node):
                        raise IndexError
                    node.insert(index, copy.deepcopy(op["value"]))
                elif kind_of == "replace":
                    node[index] = copy.deepcopy(op["value"])
                else:
                    del node[index]
            elif isinstance(node, dict):
                if kind_of != "add" and step not in node:
                    raise KeyError
                if kind_of == "remove":
                    del node[step]
                else:
                    node[step] = copy.deepcopy(op["value"])
            else:
                raise TypeError
        except (KeyError, IndexError, ValueError, TypeError):
            raise ScenarioError("patch %s %s: no such place" % (kind_of, op["path"]))


def check_scenario(scenario):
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


def load_cases(path):
    """The cases of a scenario file, as (name, scenario); a plain scenario's name is None."""
    with open(path, encoding="utf-8") as f:
        try:
            doc = json.load(f)
        except json.JSONDecodeError as e:
            raise ScenarioError("not JSON: %s" % e)
    doc = resolve(doc, os.path.dirname(path))
    if not isinstance(doc, dict) or "cases" not in doc:
        return [(None, check_scenario(doc))]
    cases = doc.pop("cases")
    if not isinstance(cases, list) or not cases:
        raise ScenarioError("\"cases\" is a non-empty list")
    out = []
    for case in cases:
        if not isinstance(case, dict) or not isinstance(case.get("name"), str):
            raise ScenarioError("every case is an object with a \"name\"")
        name = case["name"]
        if not FRAGMENT_NAME.match(name) or name in [n for n, _ in out]:
            raise ScenarioError("case %s: names are distinct, of a-z, 0-9 and _" % show(name))
        unknown = sorted(set(case) - CASE_KEYS)
        if unknown:
            raise ScenarioError("case %s: unknown keys: %s" % (name, ", ".join(unknown)))
        scenario = copy.deepcopy(doc)
        try:
            apply_patch(scenario, case.get("patch", []))
            for key, value in case.items():
                if key not in ("name", "patch"):
                    scenario[key] = copy.deepcopy(value)
            out.append((name, check_scenario(resolve(scenario, os.path.dirname(path)))))
        except ScenarioError as e:
            raise ScenarioError("case %s: %s" % (name, e))
    return out


def machine_path(scenario, scenario_path, temp_dir, case=None):
    if "machine_file" in scenario:
        return os.path.abspath(os.path.join(os.path.dirname(scenario_path),
                                            scenario["machine_file"]))
    if "machine" in scenario or "machine_text" in scenario:
        text = scenario.get("machine_text")
        if text is None:
            text = json.dumps(scenario["machine"], indent=1)
        name = os.path.basename(scenario_path)
        if case is not None:
            name = name[:-len(".json")] + "_" + case + ".json"
        path = os.path.join(temp_dir, name)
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
    # A scenario whose machine makes the adapter miss accesses (another function decoding
    # part of its range) states the count it expects; it is then compared like any other.
    wanted = expect.get("stats", {}) if isinstance(expect, dict) else {}
    wanted = wanted if isinstance(wanted, dict) else {}
    problems = ["stats/%s: %s %s, expected none"
                % (key, show(stats.get(key)), WHAT_IS_COUNTED[key]) for key in LINE_KEYS
                if stats.get(key) != 0 and key not in wanted]
    if not scenario.get("stats", True):
        del actual["stats"]
    else:
        for key in LINE_KEYS:
            if key not in wanted:
                stats.pop(key, None)
    return problems


def run_one(options, path, case, scenario, temp_dir):
    """Problems found running one scenario; empty when it passed."""
    machine = machine_path(scenario, path, temp_dir, case)
    argv = command_line(options, scenario, machine)
    try:
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT)
        # A Wine process that lost its connection to the wine server ran the command in part
        # or not at all; every run starts afresh from its machine file, so it runs again.
        if WINE_LOST_SERVER in done.stderr:
            print("note %s: %s; run again" % (os.path.basename(path), WINE_LOST_SERVER.decode()))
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


def expand(targets, out_dir):
    """Writes every case as a plain scenario file of out_dir, for readers of single files."""
    os.makedirs(out_dir, exist_ok=True)
    for path in scenario_files(targets):
        stem = os.path.basename(path)[:-len(".json")]
        for case, scenario in load_cases(path):
            if "machine_file" in scenario:
                scenario["machine_file"] = os.path.abspath(
                    os.path.join(os.path.dirname(path), scenario["machine_file"]))
            name = stem if case is None else stem + "_" + case
            with open(os.path.join(out_dir, name + ".json"), "w", encoding="utf-8") as f:
                json.dump(scenario, f, indent=1)
    return 0


def main():
    parser = argparse.ArgumentParser(description="Run velmar3 scenario files.")
    parser.add_argument("--command", help="the velmar3 command")
    parser.add_argument("--wine", help="wine-run.sh: run the Windows command under Wine")
    parser.add_argument("--expand", metavar="OUT_DIR",
                        help="write one plain scenario file a case instead of running them")
    parser.add_argument("targets", nargs="+", help="scenario folders or files")
    options = parser.parse_args()
    if options.expand:
        return expand(options.targets, options.expand)
    if not options.command:
        parser.error("--command is required")

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="velmar3-scenarios-") as temp_dir:
        for path in scenario_files(options.targets):
            try:
                cases = load_cases(path)
            except (ScenarioError, OSError) as e:
                cases = [(None, e)]
            for case, scenario in cases:
                name = os.path.basename(path) + ("" if case is None else ": " + case)
                try:
                    if isinstance(scenario, Exception):
                        raise scenario
                    problems = run_one(options, path, case, scenario, temp_dir)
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
