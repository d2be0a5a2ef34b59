#!/usr/bin/env python3
"""Keeps the scenario files of tests/scenarios/ in their one layout and shorthands.

    format_scenarios.py [--fold] FILE_OR_DIR ...    rewrite the files in the layout
    format_scenarios.py --check FILE_OR_DIR ...     list the files not in it (exit 1)
    format_scenarios.py --merge OUT FILE[=NAME] ...  the files as the cases of OUT

A folder stands for its *.json and fragments/*.json.  The layout: two spaces an indent;
an object or array on one line where that line fits in WIDTH columns; otherwise an
object's short members ("key": value, SHORT_MEMBER columns at most) fill lines and a
longer one takes lines of its own, an array of short scalars (a command line) fills lines,
and any other array has one item a line.  Nothing else changes: keys keep their order and
json.dumps spells the values.  The ctest scenarios_layout runs --check.

--fold first writes spelled-out blocks in the shorthands of run_scenarios.py (see its
docstring), and keeps a file only where it stands for the same cases so:
  - in any array, a run of three or more items, or groups of up to LONGEST_GROUP items,
    that differ only in the driver instance n of "KelVM3n", n counting up:
    {"$repeat": ..., "for": "n", "in": [A, B]}; the "Looking for \\Device\\KelVM3n" lines
    as {"$ref": "driver_scan"} (with "in" where they are not 1-40);
  - an object that holds every key of a fragment (an object), the same but for a few:
    {"$ref": NAME, KEY: VALUE, ...} with what differs, where that is at most FOLD_SHARE of
    the object; an array equal to an array fragment: {"$ref": NAME}.
Run on a new or changed file, --fold and the layout are all it takes.

--merge writes the scenarios of the files (each plain or with cases; NAME names the case,
by default the file's name past the prefix the files share) as the cases of OUT, and
removes the files.  The base is what more than half of the cases share: each top-level
key, the machine as deep as they share it (patch paths reach into it), the expected output
one level down (the counts, the trace whole).  Each case then says how it differs, key by
key in the way that takes the fewest lines: "merge" for the keys of an object it changes,
a "patch" for a few values deep in the machine or a key to remove, or the value whole.
OUT may be one of the files: --merge F F re-derives F's cases and keeps its description;
a new OUT takes the first case's description, for the writer to replace with one of the
table's.  The file is written only where its cases are the files' (names included).
Standard library only.
"""

import argparse
import copy
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_scenarios  # noqa: E402

WIDTH = 100
INDENT = 2
# An object member this long or shorter ("key": value,) shares a line with its neighbours.
SHORT_MEMBER = 40
# An array of scalars none longer than this fills its lines when it does not fit on one.
SHORT_ITEM = 16
INSTANCE = re.compile(r"KelVM3(\d+)(?!\d)")
DRIVER_SCAN = "driver_scan"
LONGEST_GROUP = 6
SHORTEST_RUN = 3
# A fragment replaces an object only where the reference with its changes is at most this
# share of the object as written.
FOLD_SHARE = 0.6


def flat(value):
    return json.dumps(value, separators=(", ", ": "))


def layout(value, indent=0, before=0, after=0):
    """value as text at the given indent, with before columns ahead of it on its first
    line and after behind it on its last (a key, a comma)."""
    text = flat(value)
    if (not isinstance(value, (dict, list)) or not value
            or indent + before + len(text) + after <= WIDTH):
        return text
    inner = " " * (indent + INDENT)
    if isinstance(value, list) and all(not isinstance(v, (dict, list)) and len(flat(v))
                                       <= SHORT_ITEM for v in value):
        # An array of short numbers and words (a command line) fills its lines.
        lines = []
        for i, item in enumerate(value):
            text = flat(item) + ("," if i < len(value) - 1 else "")
            if lines and len(lines[-1]) + 1 + len(text) <= WIDTH:
                lines[-1] += " " + text
            else:
                lines.append(inner + text)
        return "[\n" + "\n".join(lines) + "\n" + " " * indent + "]"
    if isinstance(value, list):
        lines = []
        for i, item in enumerate(value):
            comma = "," if i < len(value) - 1 else ""
            lines.append(inner + layout(item, indent + INDENT, 0, len(comma)) + comma)
        return "[\n" + "\n".join(lines) + "\n" + " " * indent + "]"
    # Short members share lines, filled up to WIDTH; a longer one stands on its own lines.
    items = list(value.items())
    lines = []
    filling = None
    for i, (key, item) in enumerate(items):
        head = json.dumps(key) + ": "
        comma = "," if i < len(items) - 1 else ""
        member = head + flat(item) + comma
        if len(member) <= SHORT_MEMBER:
            if filling is not None and len(lines[-1]) + 1 + len(member) <= WIDTH:
                lines[-1] += " " + member
            else:
                lines.append(inner + member)
            filling = True
            continue
        filling = None
        lines.append(inner + head + layout(item, indent + INDENT, len(head), len(comma))
                     + comma)
    return "{\n" + "\n".join(lines) + "\n" + " " * indent + "}"


def formatted(doc):
    return layout(doc) + "\n"


# --- folding ---------------------------------------------------------------------------

def template_of(items, n):
    """items with the instance number n written as {n}, as JSON text."""
    return INSTANCE.sub(lambda m: "KelVM3{n}" if int(m.group(1)) == n else m.group(0),
                        json.dumps(items))


def first_instance(items):
    m = INSTANCE.search(json.dumps(items))
    return int(m.group(1)) if m else None


def run_at(items, start, size):
    """(groups, n) of the longest run of groups of size items from start that differ only
    in an instance number counting up from n."""
    group = items[start:start + size]
    n = first_instance(group)
    if n is None or len(group) < size:
        return 0, None
    pattern = template_of(group, n)
    if "{n}" not in pattern:
        return 0, None
    count = 1
    while True:
        nxt = items[start + count * size:start + (count + 1) * size]
        if len(nxt) < size or template_of(nxt, n + count) != pattern:
            break
        count += 1
    return count, n


def fold_runs(items):
    out = []
    i = 0
    while i < len(items):
        best = None
        for size in range(1, LONGEST_GROUP + 1):
            count, n = run_at(items, i, size)
            if count >= SHORTEST_RUN and (best is None or count * size > best[0] * best[1]):
                best = (count, size, n)
        if best is None:
            out.append(items[i])
            i += 1
            continue
        count, size, n = best
        template = json.loads(template_of(items[i:i + size], n))
        bounds = [n, n + count - 1]
        if template == ["Looking for \\Device\\KelVM3{n}"]:
            ref = {"$ref": DRIVER_SCAN}
            if bounds != [1, 40]:
                ref["in"] = bounds
            out.append(ref)
        else:
            out.append({"$repeat": template if size > 1 else template[0], "for": "n",
                        "in": bounds})
        i += count * size
    return out


def changes_from(base, value):
    """The keys to set in base to make value, or None where value lacks a key of base."""
    if not isinstance(base, dict) or not isinstance(value, dict):
        return value
    changes = {}
    for key in base:
        if key not in value:
            return None
        if isinstance(base[key], dict) and isinstance(value[key], dict):
            inner = changes_from(base[key], value[key])
            if inner is None:
                return None
            if inner:
                changes[key] = inner
        elif base[key] != value[key] or type(base[key]) is not type(value[key]):
            changes[key] = value[key]
    for key in value:
        if key not in base:
            changes[key] = value[key]
    return changes


class Folder:
    def __init__(self, folder):
        self.folder = folder
        self.fragments = {}
        fragments = os.path.join(folder, "fragments")
        names = sorted(n[:-5] for n in os.listdir(fragments) if n.endswith(".json")) \
            if os.path.isdir(fragments) else []
        for name in names:
            with open(os.path.join(fragments, name + ".json"), encoding="utf-8") as f:
                raw = json.load(f)
            if isinstance(raw, dict) and "$repeat" in raw:
                continue
            self.fragments[name] = run_scenarios.plain(run_scenarios.resolve(raw, folder))

    def written_out(self, value):
        return run_scenarios.plain(run_scenarios.resolve(copy.deepcopy(value), self.folder))

    def fold(self, value):
        """value with its blocks in the shorthands; shorthands already there stay."""
        if isinstance(value, list):
            plain = self.written_out(value)
            for name, frag in self.fragments.items():
                if isinstance(frag, list) and frag and plain == frag:
                    return {"$ref": name}
            return fold_runs([self.fold(v) for v in value])
        if not isinstance(value, dict) or "$ref" in value or "$repeat" in value:
            return value
        written = {k: self.fold(v) for k, v in value.items()}
        best = None
        plain = self.written_out(value)
        for name, frag in self.fragments.items():
            if not isinstance(frag, dict):
                continue
            changes = changes_from(frag, plain)
            if changes is None:
                continue
            ref = {"$ref": name}
            ref.update((k, self.fold(v)) for k, v in changes.items())
            if len(flat(ref)) <= FOLD_SHARE * len(flat(written)) and (
                    best is None or len(flat(ref)) < len(flat(best))):
                best = ref
        return written if best is None else best


def canonical(value):
    """The JSON as text, keys sorted: true and 1 differ, the order of keys does not."""
    return json.dumps(value, sort_keys=True)


def folded(doc, folder):
    """doc with its blocks in the shorthands, where it stands for the same cases so."""
    folder_of = Folder(folder)
    after = folder_of.fold(doc)
    try:
        same = same_cases(run_scenarios.cases_of(copy.deepcopy(after), folder),
                          run_scenarios.cases_of(copy.deepcopy(doc), folder))
    except run_scenarios.ScenarioError:
        same = False
    if not same:
        print("%s: folded, it would stand for other JSON: left as it is" % folder)
        return doc
    return after


def same_cases(a, b):
    return [(n, canonical(s)) for n, s in a] == [(n, canonical(s)) for n, s in b]


def differing(old, new):
    """The keys of old that new lacks, and new's keys that old lacks or has otherwise."""
    removed = [k for k in old if k not in new]
    changed = {k: v for k, v in new.items() if k not in old or canonical(old[k]) != canonical(v)}
    return removed, changed


# --- merging near-copies ---------------------------------------------------------------

def case_of(base, name, scenario):
    """A case that makes base into scenario, each key that differs in the way that takes
    the fewest lines: given whole; for an object key of the base that it shares in part
    (machine, expect), the keys that differ set with "merge" (each whole) and the ones it
    lacks removed with "patch"; or a "patch" that replaces, adds and removes just what
    differs, down into arrays of the same length (one PHY list of a machine's adapter)."""
    case = {"name": name, "description": scenario["description"]}
    merge = {}
    patch = [{"op": "remove", "path": "/" + key} for key in base
             if key not in scenario and key != "description"]
    for key, value in scenario.items():
        if key == "description" or key in base and canonical(base[key]) == canonical(value):
            continue
        ways = [(lines({key: value}), "whole", None)]
        old = base.get(key)
        if isinstance(value, dict) and isinstance(old, dict):
            removed, changed = differing(old, value)
            if len(changed) < len(value):
                ops = [{"op": "remove", "path": "/%s/%s" % (key, pointer_step(k))}
                       for k in removed]
                ways.append((lines_of_ops(ops) + (lines({key: changed}) if changed else 0),
                             "merge", (ops, changed)))
        if key in base:
            ops = patch_ops(old, value, "/" + key)
            ways.append((lines_of_ops(ops), "patch", ops))
        # On a tie "merge" reads best, then a patch, then the whole value.
        rank = {"merge": 0, "patch": 1, "whole": 2}
        _, way, how = min(ways, key=lambda w: (w[0], rank[w[1]]))
        if way == "whole":
            case[key] = value
        elif way == "merge":
            patch += how[0]
            if how[1]:
                merge[key] = how[1]
        else:
            patch += how
    if patch:
        case["patch"] = patch
    if merge:
        case["merge"] = merge
    return case


def lines(value):
    return layout(value, 3 * INDENT).count("\n") + 1


def lines_of_ops(ops):
    """The lines of patch operations, and one more each: a path reads harder than a key."""
    return sum(lines(op) + 1 for op in ops)


def patch_ops(old, new, path):
    """JSON Patch operations that make old into new, as deep as the two stay alike."""
    if canonical(old) == canonical(new):
        return []
    if isinstance(old, dict) and isinstance(new, dict):
        ops = [{"op": "remove", "path": "%s/%s" % (path, pointer_step(k))}
               for k in old if k not in new]
        for k, v in new.items():
            step = "%s/%s" % (path, pointer_step(k))
            ops += patch_ops(old[k], v, step) if k in old else \
                [{"op": "add", "path": step, "value": v}]
        return ops
    if isinstance(old, list) and isinstance(new, list) and len(old) == len(new):
        ops = []
        for i, (a, b) in enumerate(zip(old, new)):
            ops += patch_ops(a, b, "%s/%d" % (path, i))
        return ops
    return [{"op": "replace", "path": path, "value": new}]


def pointer_step(key):
    return key.replace("~", "~0").replace("/", "~1")


def prefix_of(stems):
    """The longest common prefix of the stems that ends with _."""
    if not stems:
        return ""
    first = min(stems)
    last = max(stems)
    common = os.path.commonprefix([first, last])
    return common[:common.rfind("_") + 1] if "_" in common else ""


MISSING = object()


def common(values, depth=1):
    """What most of values share: a value that more than half of them are (two at least),
    or for objects (depth levels down) the keys that more than half of them have, each
    with what most of those share; MISSING where they share nothing."""
    present = [v for v in values if v is not MISSING]
    if len(present) * 2 <= len(values) or len(present) < 2:
        return MISSING
    counts = {}
    for v in present:
        counts.setdefault(canonical(v), [0, v])[0] += 1
    top, value = max(counts.values(), key=lambda c: c[0])
    if top * 2 > len(present):
        return copy.deepcopy(value)
    if depth == 0:
        return MISSING
    if all(isinstance(v, list) for v in present):
        # The arrays of the length most of them have, item by item.
        lengths = [len(v) for v in present]
        size = max(set(lengths), key=lengths.count)
        alike = [v for v in present if len(v) == size]
        if len(alike) * 2 <= len(values) or len(alike) < 2:
            return MISSING
        items = [common([v[i] for v in alike], depth - 1) for i in range(size)]
        return MISSING if any(i is MISSING for i in items) else items
    if not all(isinstance(v, dict) for v in present):
        return MISSING
    out = {}
    for v in present:
        for key in v:
            if key not in out:
                shared = common([w.get(key, MISSING) for w in present], depth - 1)
                if shared is not MISSING:
                    out[key] = shared
    return out or MISSING


def merge_files(out, inputs):
    """Writes the scenarios of inputs (FILE or FILE=NAME) as one file of cases, on a base
    of what most of them share; then removes the inputs."""
    specs = [(i.split("=", 1) + [None])[:2] for i in inputs]
    folder = os.path.dirname(out) or "."
    for path, _ in specs:
        if os.path.dirname(os.path.abspath(path)) != os.path.abspath(folder):
            raise SystemExit("%s: not in the folder of %s" % (path, out))
    prefix = prefix_of([os.path.basename(p)[:-5] for p, n in specs if n is None])
    cases = []
    for path, name in specs:
        stem = name or os.path.basename(path)[:-5][len(prefix):]
        for case, scenario in run_scenarios.load_cases(path):
            label = stem if case is None else case if path == out or name == "" \
                else "%s_%s" % (stem, case)
            cases.append((label, scenario))
    # The base: what most cases share; its description OUT's, where OUT is among the
    # files, or else the first case's until one is written.
    base = {"description": cases[0][1]["description"]}
    for path, _ in specs:
        if os.path.abspath(path) == os.path.abspath(out):
            with open(out, encoding="utf-8") as f:
                base["description"] = json.load(f).get("description", base["description"])
    for key in run_scenarios.KEYS - {"description"}:
        # The machine as deep as the cases share it (a patch reaches in); the expected
        # output one level down, each of its values (the counts, the trace) whole.
        shared = common([s.get(key, MISSING) for _, s in cases], 64 if key == "machine" else 1)
        if shared is not MISSING:
            base[key] = shared
    order = list(run_scenarios.KEYS_IN_ORDER)
    base = dict(sorted(base.items(), key=lambda kv: order.index(kv[0])))
    doc = dict(base)
    doc["cases"] = [case_of(base, label, scenario) for label, scenario in cases]
    doc = Folder(folder).fold(doc)
    with open(out + ".new", "w", encoding="utf-8") as f:
        f.write(formatted(doc))
    got = run_scenarios.load_cases(out + ".new")
    want = [(label, s) for label, s in cases]
    if [(n, canonical(s)) for n, s in got] != [(n, canonical(s)) for n, s in want]:
        os.remove(out + ".new")
        raise SystemExit("%s: the merged file would not stand for the same cases" % out)
    for path, _ in specs:
        os.remove(path)
    os.replace(out + ".new", out)
    print("%s: %d cases" % (out, len(cases)))


# --- files -----------------------------------------------------------------------------

def files_of(targets):
    out = []
    for target in targets:
        if os.path.isdir(target):
            for folder in (target, os.path.join(target, "fragments")):
                if os.path.isdir(folder):
                    out += sorted(os.path.join(folder, n) for n in os.listdir(folder)
                                  if n.endswith(".json"))
        else:
            out.append(target)
    return out


def main():
    parser = argparse.ArgumentParser(description="Lay out scenario files.")
    parser.add_argument("--check", action="store_true",
                        help="change nothing; list the files not in the layout")
    parser.add_argument("--fold", action="store_true",
                        help="write spelled-out blocks in the shorthands first")
    parser.add_argument("--merge", metavar="OUT",
                        help="write the files given (FILE or FILE=CASE_NAME) as the cases "
                             "of OUT, the first one the base, and remove them")
    parser.add_argument("targets", nargs="+", help="scenario folders or files")
    options = parser.parse_args()
    if options.merge:
        merge_files(options.merge, options.targets)
        return 0
    bad = 0
    for path in files_of(options.targets):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        try:
            doc = json.loads(text)
        except json.JSONDecodeError as e:
            print("%s: not JSON: %s" % (path, e))
            bad += 1
            continue
        if options.fold and os.path.basename(os.path.dirname(os.path.abspath(path))) \
                != "fragments":
            doc = folded(doc, os.path.dirname(path))
        want = formatted(doc)
        if want == text:
            continue
        if options.check:
            print("%s: not in the layout (python3 %s %s)" % (path, sys.argv[0], path))
            bad += 1
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(want)
    if options.check and bad:
        print("%d file%s not in the layout" % (bad, "s"[bad == 1:]))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
