#!/usr/bin/env python3
"""Runs scenario files through the velmar3 command and compares its JSON output.

    run_scenarios.py --command VELMAR3 [--wine WINE_RUN] [-j N] DIR_OR_FILE ...
        [--no-variants | --variant NAME ... | --all-variants]
    run_scenarios.py --expand OUT_DIR [--expand-variants] DIR_OR_FILE ...
                                              one plain scenario file a case (and a variant)
    run_scenarios.py --list-variants          the transformations and their effects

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
      "skip_variants": {"NAME": "why"}  the variants (below) this scenario does not run
    }

A family of scenarios that differ in a few places is one file: the keys above make the
base, and "cases" lists what each case changes,

      "cases": [{"name": "c220",  the case, reported as FILE.json: c220
                 "merge": {"machine": {"detection_device": "missing"},
                           "expect": {"text": "99", "stats": {"ioctls": 0}}},
                                   keys set in the base as a $ref sets them (below)
                 "patch": [{"op": "replace", "path": "/machine/pci/1/device_id",
                            "value": "0xC220"}, ...],   JSON Patch (RFC 6902: add,
                                                         replace, remove) on the base
                 "args": [...], ...}]                    any other key replaces the base's
  in that order: the patch, then "merge", then the keys that replace; a case says what it
  is in its own "description" where the base's does not say it.

Shorthands, written out before anything else (a patch path or a "merge" reaches into the
base as it is written out), in the base, in a case and in a patch's values alike:

  {"$ref": NAME}        the JSON of fragments/NAME.json next to the scenario, its own
                        shorthands written out too: standard_eeprom (the EEPROM image of
                        the library's tests), standard_adapter (an adapter of model 0xB110
                        at bus 0, device 8, function 1, I/O 0x1300, with a PHY and the
                        standard EEPROM; function 0 of its device is for the scenario to
                        give), one_adapter (a machine with one adapter at device 5),
                        adapter_pair (a machine with a primary and a backup adapter),
                        eisa_adapter (a machine with an EISA adapter in slot 3),
                        empty_pair_record (a driver's record that describes no adapter),
                        driver_scan (the trace lines of driver instances 1-40)
  {"$ref": NAME, KEY: VALUE, ...}
                        the fragment with each KEY set to VALUE: where both are objects,
                        VALUE's keys are set in the fragment's the same way, at every
                        depth; anything else (an array, null) stands in place of the
                        fragment's.  No key is taken away: a value that lacks one of the
                        fragment's keys is written out in full.
                        {"$ref": "standard_adapter", "device_id": "0xC230",
                         "adapter": {"revision": "0x23"}}
  {"$repeat": TEMPLATE, "for": "n", "in": [FIRST, LAST]}
                        TEMPLATE once for each n from FIRST to LAST, with "{n}" in its
                        strings replaced by the number; in an array the copies stand in
                        its place, one item each (an array TEMPLATE: its items, a group
                        of items for each n), elsewhere it is the array of the copies.
                        {"$repeat": "Looking for \\Device\\KelVM3{n}", "for": "n",
                         "in": [2, 40]}, the same as {"$ref": "driver_scan", "in": [2, 40]}

tests/tools/format_scenarios.py lays the files out in their one layout (a ctest checks
it) and writes spelled-out blocks in these shorthands (--fold); compare_scenarios.py
checks that a rewrite of the folder leaves every run as it was.

detect and call run with --machine FILE --json --stats added (--stats also when "stats"
is false: the runner then leaves the counts out of the comparison); machine check and
eeprom inspect with --json.  Every run that prints counts must report no breach of the
line discipline on either serial bus, no byte written to an EEPROM and, where the machine
counts them, no clock rise before the EEPROM's output was valid (the LINE_KEYS are zero);
an expected "stats" object that leaves those keys out is compared without them.
The command's own statements beside the library's answers (STATEMENT_KEYS: where a
function sits as text, the notes and reasons it gives, what the scan passed over) are
compared where the expected object holds them; tests/tools/check_cli.py checks them.
The "machine" field that every detect and call output carries must
name the machine the scenario gave ("built-in sample" without one); an "expect" without
that field leaves it to this check.  With --wine the Windows command runs under WINE_RUN; it cannot
trace, so --trace is dropped from the arguments and "trace" from the expected object.
A failed run or expectation leaves a non-zero exit status.  Standard library only.

Variants.  Every detect and call scenario that gives its machine as JSON (machine or
machine_file) and expects success also runs transformed: scenario_variants.py holds the
transformations of the machine (EEPROM timing corners, command bits, bus numbers, I/O
map, function order, PHY register bits, ...), each with its effect on the expected output,
which it maps exactly (mostly none: answers and counts as they were).  A transformation
applies only where the machine has what it changes and its effect can be stated; a
scenario or case opts out of some with "skip_variants" and a reason.  Natively every
variant runs; under Wine, where a command start costs some 50 ms of CPU, each scenario runs
at most WINE_VARIANTS_PER_SCENARIO of its variants, picked by a hash of its name (the
same ones on every run); --all-variants runs every one there too, --variant NAME only the
ones named, --no-variants none.  A scenario's line says how many of its variants passed;
a failing variant prints as "FAIL NAME [VARIANT]" with its expected effect.  The runs go
through a pool of -j processes (default: the CPUs this process may use).

--expand writes each case as it stands; with --expand-variants every variant as well, as
NAME__VARIANT.json with its machine written out, its output mapped and "skip_variants"
{"all": ...}, a plain scenario file that runs as the variant ran.
"""

import argparse
import concurrent.futures
import copy
import json
import os
import re
import subprocess
import sys
import tempfile
import zlib

import scenario_variants

KEYS_IN_ORDER = ("description", "machine", "machine_file", "machine_text", "args", "stats",
                 "expect", "expect_exit", "expect_stderr_contains", "skip_variants")
KEYS = set(KEYS_IN_ORDER)
CASE_KEYS = KEYS | {"name", "patch", "merge"}
FRAGMENT_NAME = re.compile(r"^[a-z0-9_]+$")
REPEAT_KEYS = {"$repeat", "for", "in"}
# Fragments that name fragments, repetitions in repetitions: a loop of fragments ends here.
MAX_DEPTH = 64
TIMEOUT = 120
# What Wine's client code prints when the wine server goes away under it ("wine client
# error:0: recvmsg: Connection reset by peer").
WINE_LOST_SERVER = b"wine client error"
# The simulated machine counts every breach of the line discipline on the EEPROM bus and
# the management bus, and every data byte sent to an EEPROM after a word address (the
# library only reads it); no scenario, faulty device or not, may see the library commit
# one, unless it states the count (a machine that takes some of an adapter's ports).
# A clock rise before the EEPROM's output is valid (the clock low for less than tAA) is
# counted too, where the machine counts it.
LINE_KEYS = ("eeprom_line_violations", "mii_line_violations", "eeprom_writes",
             "eeprom_timing_violations")
OPTIONAL_LINE_KEYS = ("eeprom_timing_violations",)
WHAT_IS_COUNTED = {"eeprom_line_violations": "breaches of the line discipline",
                   "mii_line_violations": "breaches of the line discipline",
                   "eeprom_writes": "bytes written to an EEPROM",
                   "eeprom_timing_violations": "clock rises before the EEPROM's output"}


# Every command start under Wine costs some 50 ms of CPU (natively 3 ms): there each
# scenario runs under at most this many of its variants, picked by a hash of its name,
# so that every run picks the same ones and every transformation comes up on some
# scenarios (natively under every one of them).
WINE_VARIANTS_PER_SCENARIO = 2

# Set in the environment, it stops a run at its first failure: the mutation check asks
# only whether some test fails.
FAIL_FAST_VARIABLE = "VELMAR3_TESTS_FAIL_FAST"
# The run, as a FAIL line names it, that the mutation check expects to fail: it goes first.
FIRST_VARIABLE = "VELMAR3_TESTS_FIRST"


# What detect and call say about the library's answers, beside the answers themselves.
STATEMENT_KEYS = {"location", "bridge_location", "meaning", "reason", "notes",
                  "detection_device_problem", "passed_over"}


def drop_statements(expected, actual):
    """actual without the STATEMENT_KEYS that expected leaves out, at every depth."""
    if isinstance(actual, dict) and isinstance(expected, dict):
        for key in [k for k in actual if k in STATEMENT_KEYS and k not in expected]:
            del actual[key]
        for key in actual:
            if key in expected:
                drop_statements(expected[key], actual[key])
    elif isinstance(actual, list) and isinstance(expected, list):
        for e, a in zip(expected, actual):
            drop_statements(e, a)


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


class Splice(list):
    """The copies a {"$repeat": ...} stands for, taken into the list that holds it."""


def merged(base, changes):
    """base with every key of changes set: an object into an object key by key, at every
    depth; anything else (null too) in place of what stood there."""
    if not isinstance(base, dict) or not isinstance(changes, dict):
        return copy.deepcopy(changes)
    out = copy.deepcopy(base)
    for key, value in changes.items():
        out[key] = merged(out[key], value) if key in out else copy.deepcopy(value)
    return out


def substituted(value, name, n):
    """value with "{name}" in every string replaced by the number n."""
    if isinstance(value, str):
        return value.replace("{%s}" % name, str(n))
    if isinstance(value, dict):
        return {k: substituted(v, name, n) for k, v in value.items()}
    if isinstance(value, list):
        return [substituted(v, name, n) for v in value]
    return value


def fragment(name, folder, cache):
    if not isinstance(name, str) or not FRAGMENT_NAME.match(name):
        raise ScenarioError("a $ref names a fragment: lower-case letters, digits, _")
    if name not in cache:
        path = os.path.join(folder, "fragments", name + ".json")
        try:
            with open(path, encoding="utf-8") as f:
                cache[name] = json.load(f)
        except (OSError, json.JSONDecodeError) as e:
            raise ScenarioError("fragment %s: %s" % (name, e))
    return cache[name]


def repeated(value, folder, cache, depth):
    unknown = sorted(set(value) - REPEAT_KEYS)
    if unknown or set(value) != REPEAT_KEYS:
        raise ScenarioError("a $repeat has \"for\" and \"in\", nothing else: %s" % show(value))
    name, bounds = value["for"], value["in"]
    if not isinstance(name, str) or not FRAGMENT_NAME.match(name):
        raise ScenarioError("a $repeat's \"for\" names its variable: a-z, 0-9, _")
    if (not isinstance(bounds, list) or len(bounds) != 2
            or not all(isinstance(b, int) and not isinstance(b, bool) for b in bounds)
            or bounds[1] < bounds[0] - 1):
        raise ScenarioError("a $repeat's \"in\" is [FIRST, LAST], integers: %s" % show(bounds))
    out = Splice()
    for n in range(bounds[0], bounds[1] + 1):
        copy_n = resolve(substituted(value["$repeat"], name, n), folder, cache, depth + 1)
        if isinstance(value["$repeat"], list) or isinstance(copy_n, Splice):
            out.extend(copy_n)
        else:
            out.append(copy_n)
    return out


def resolve(value, folder, cache=None, depth=0):
    """value with the shorthands written out: {"$ref": NAME, ...} (fragments/NAME.json,
    with the other keys set in it) and {"$repeat": ...}; see the docstring."""
    if cache is None:
        cache = {}
    if depth > MAX_DEPTH:
        raise ScenarioError("fragments and repetitions nested deeper than %d" % MAX_DEPTH)
    if isinstance(value, dict):
        strange = sorted(k for k in value if k.startswith("$") and k not in ("$ref", "$repeat"))
        if strange:
            raise ScenarioError("no shorthand %s: $ref or $repeat" % ", ".join(strange))
        if "$ref" in value and "$repeat" in value:
            raise ScenarioError("an object holds $ref or $repeat, not both: %s" % show(value))
        if "$ref" in value:
            base = fragment(value["$ref"], folder, cache)
            changes = {k: v for k, v in value.items() if k != "$ref"}
            if changes and not isinstance(base, dict):
                raise ScenarioError("fragment %s is no object: no keys to set in it"
                                    % value["$ref"])
            return resolve(merged(base, changes), folder, cache, depth + 1)
        if "$repeat" in value:
            return repeated(value, folder, cache, depth)
        return {k: plain(resolve(v, folder, cache, depth + 1)) for k, v in value.items()}
    if isinstance(value, list):
        out = []
        for item in value:
            item = resolve(item, folder, cache, depth + 1)
            if isinstance(item, Splice):
                out.extend(item)
            else:
                out.append(item)
        return out
    return value


def plain(value):
    """A repetition that stands as a value, not in a list: the list of its copies."""
    return list(value) if isinstance(value, Splice) else value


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
    if "skip_variants" in scenario:
        try:
            scenario_variants.check_opt_outs(scenario["skip_variants"])
        except ValueError as e:
            raise ScenarioError(str(e))
    return scenario


def load_cases(path):
    """The cases of a scenario file, as (name, scenario); a plain scenario's name is None."""
    with open(path, encoding="utf-8") as f:
        try:
            doc = json.load(f)
        except json.JSONDecodeError as e:
            raise ScenarioError("not JSON: %s" % e)
    return cases_of(doc, os.path.dirname(path))


def cases_of(doc, folder):
    """The cases of the JSON of a scenario file in folder, as load_cases gives them."""
    doc = plain(resolve(doc, folder))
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
            if not isinstance(case.get("merge", {}), dict):
                raise ScenarioError("\"merge\" is an object of the keys it sets")
            scenario = merged(scenario, case.get("merge", {}))
            for key, value in case.items():
                if key not in ("name", "patch", "merge"):
                    scenario[key] = copy.deepcopy(value)
            out.append((name, check_scenario(plain(resolve(scenario, folder)))))
        except ScenarioError as e:
            raise ScenarioError("case %s: %s" % (name, e))
    return out


def machine_path(scenario, scenario_path, temp_dir, case=None, variant=None):
    if "machine_file" in scenario:
        return os.path.abspath(os.path.join(os.path.dirname(scenario_path),
                                            scenario["machine_file"]))
    if "machine" in scenario or "machine_text" in scenario:
        text = scenario.get("machine_text")
        if text is None:
            text = json.dumps(scenario["machine"], indent=1)
        name = os.path.basename(scenario_path)[:-len(".json")]
        for part in (case, variant):
            name += "" if part is None else "_" + part
        path = os.path.join(temp_dir, name + ".json")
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
                if stats.get(key) != 0 and key not in wanted
                and not (key in OPTIONAL_LINE_KEYS and key not in stats)]
    if not scenario.get("stats", True):
        del actual["stats"]
    else:
        for key in LINE_KEYS:
            if key not in wanted:
                stats.pop(key, None)
    return problems


def run_one(options, path, case, scenario, temp_dir, variant=None):
    """Problems found running one scenario; empty when it passed."""
    machine = machine_path(scenario, path, temp_dir, case, variant)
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
            if scenario["args"][0] in ("detect", "call"):
                drop_statements(expect, actual)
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


def expand(targets, out_dir, with_variants=False):
    """Writes every case as a plain scenario file of out_dir, for readers of single files;
    with_variants: every variant too, as NAME__VARIANT.json, its machine written out."""
    os.makedirs(out_dir, exist_ok=True)
    for path in scenario_files(targets):
        stem = os.path.basename(path)[:-len(".json")]
        for case, scenario in load_cases(path):
            name = stem if case is None else stem + "_" + case
            written = [(name, scenario)]
            if with_variants:
                for variant, _, changed in scenario_variants.variants(scenario, path):
                    changed["skip_variants"] = {"all": "a variant already: %s of %s"
                                                % (variant, name)}
                    written.append((name + "__" + variant, changed))
            for out_name, out in written:
                if "machine_file" in out:
                    out["machine_file"] = os.path.abspath(
                        os.path.join(os.path.dirname(path), out["machine_file"]))
                with open(os.path.join(out_dir, out_name + ".json"), "w", encoding="utf-8") as f:
                    json.dump(out, f, indent=1)
    return 0


def wine_subset(name, found):
    """The variants of the scenario name that run under Wine: see WINE_VARIANTS_PER_SCENARIO."""
    if len(found) <= WINE_VARIANTS_PER_SCENARIO:
        return found
    start = zlib.crc32(name.encode("utf-8"))
    picked = {(start + i * len(found) // WINE_VARIANTS_PER_SCENARIO) % len(found)
              for i in range(WINE_VARIANTS_PER_SCENARIO)}
    return [v for i, v in enumerate(found) if i in picked]


def jobs_of(options, targets):
    """(label, path, case, scenario or the error loading it, variant, effect) for every run,
    the scenario as written first and its variants after it."""
    jobs = []
    for path in scenario_files(targets):
        try:
            cases = load_cases(path)
        except (ScenarioError, OSError) as e:
            cases = [(None, e)]
        for case, scenario in cases:
            name = os.path.basename(path) + ("" if case is None else ": " + case)
            jobs.append((name, path, case, scenario, None, None))
            if isinstance(scenario, Exception) or options.no_variants:
                continue
            found = scenario_variants.variants(scenario, path, options.variant)
            if options.wine and not (options.variant or options.all_variants):
                found = wine_subset(name, found)
            for variant, effect, changed in found:
                jobs.append((name, path, case, changed, variant, effect))
    return jobs


def run_job(options, job, temp_dir):
    name, path, case, scenario, variant, effect = job
    try:
        if isinstance(scenario, Exception):
            raise scenario
        problems = run_one(options, path, case, scenario, temp_dir, variant)
    except (ScenarioError, OSError) as e:
        problems = ["scenario file: %s" % e]
    except scenario_variants.VariantError as e:
        problems = ["the transformation: %s" % e]
    if problems and variant is not None:
        problems.insert(0, "expected effect: " + effect)
    return problems


def run_name(job):
    """A run as its FAIL line names it: the scenario, and its variant in brackets."""
    return job[0] + (" [%s]" % job[4] if job[4] else "")


def first_failure(options, jobs, workers):
    """Runs the jobs in any order and stops at the first that fails, naming it; the run
    that FIRST_VARIABLE names goes first."""
    first = os.environ.get(FIRST_VARIABLE)
    jobs = sorted(jobs, key=lambda job: run_name(job) != first)
    with tempfile.TemporaryDirectory(prefix="velmar3-scenarios-") as temp_dir, \
            concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        futures = {pool.submit(run_job, options, job, temp_dir): job for job in jobs}
        for future in concurrent.futures.as_completed(futures):
            problems = future.result()
            if problems:
                job = futures[future]
                print("FAIL " + run_name(job))
                print("\n".join("    " + line for line in problems))
                pool.shutdown(wait=False, cancel_futures=True)
                return 1
    print("%d passed, 0 failed (stopping at the first failure)" % len(jobs))
    return 0


def main():
    parser = argparse.ArgumentParser(description="Run velmar3 scenario files.")
    parser.add_argument("--command", help="the velmar3 command")
    parser.add_argument("--wine", help="wine-run.sh: run the Windows command under Wine")
    parser.add_argument("--expand", metavar="OUT_DIR",
                        help="write one plain scenario file a case instead of running them")
    parser.add_argument("--expand-variants", action="store_true",
                        help="with --expand: write every variant as a plain scenario too")
    parser.add_argument("--no-variants", action="store_true",
                        help="run the scenarios as written only, no transformed machines")
    parser.add_argument("--variant", action="append", choices=scenario_variants.NAMES,
                        help="run only this transformation (repeatable; under Wine too)")
    parser.add_argument("--all-variants", action="store_true",
                        help="under Wine too, every variant of every scenario")
    parser.add_argument("--list-variants", action="store_true",
                        help="list the transformations and their expected effects")
    parser.add_argument("-j", "--jobs", type=int, default=0,
                        help="runs at once (default: the CPUs this process may use)")
    parser.add_argument("--fail-fast", action="store_true",
                        default=bool(os.environ.get(FAIL_FAST_VARIABLE)),
                        help="stop at the first failing run (also with %s set, as the "
                             "mutation check sets it)" % FAIL_FAST_VARIABLE)
    parser.add_argument("targets", nargs="*", help="scenario folders or files")
    options = parser.parse_args()
    if options.list_variants:
        for t in scenario_variants.TRANSFORMATIONS:
            print("%-20s %s" % (t.NAME, t.EFFECT))
        return 0
    if not options.targets:
        parser.error("no scenario folder or file")
    if options.expand:
        return expand(options.targets, options.expand, options.expand_variants)
    if not options.command:
        parser.error("--command is required")

    jobs = jobs_of(options, options.targets)
    workers = options.jobs or len(os.sched_getaffinity(0))
    passed = failed = variants = 0
    # Processes, not threads: reading and comparing the outputs takes as long as the
    # commands themselves, and threads would take turns at that.
    if options.fail_fast:
        return first_failure(options, jobs, workers)
    with tempfile.TemporaryDirectory(prefix="velmar3-scenarios-") as temp_dir, \
            concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        results = pool.map(run_job, [options] * len(jobs), jobs, [temp_dir] * len(jobs),
                           chunksize=max(1, min(16, len(jobs) // (4 * workers))))
        # A scenario's line says how many of its variants passed; a failing variant has
        # lines of its own after it.
        pending = []

        def flush():
            if pending:
                line, ran, failures = pending.pop()
                print(line + ("  +%d variant%s" % (ran, "s"[ran == 1:]) if ran else ""))
                for failure in failures:
                    print(failure)

        for job, problems in zip(jobs, results):
            name, variant = job[0], job[4]
            variants += variant is not None
            if variant is None:
                flush()
                pending.append(["%s %s" % ("FAIL" if problems else "ok  ", name), 0, []])
                pending[0][2] += ["    " + line for line in problems]
            elif problems:
                pending[0][2] += ["FAIL %s [%s]" % (name, variant)]
                pending[0][2] += ["    " + line for line in problems]
            else:
                pending[0][1] += 1
            if problems:
                failed += 1
            else:
                passed += 1
        flush()
    subset = options.wine and not (options.variant or options.all_variants)
    print("%d passed, %d failed: %d scenarios and %d variants of them (%s)"
          % (passed, failed, len(jobs) - variants, variants,
             "under Wine at most %d a scenario" % WINE_VARIANTS_PER_SCENARIO if subset else
             "every one that applies" if not options.variant else
             "of " + ", ".join(options.variant)))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
