#!/usr/bin/env python3
"""Runs the examples of the documentation and checks that they still say what they show.

Two kinds of examples are checked in the Markdown files named on the command line:

- A fenced block with the info string "console": each line that starts with "$ " is run
  exactly as written by a plain shell (/bin/sh, with PATH and HOME and nothing else in its
  environment) from the top of the source tree, as a reader would type it there after
  building; the lines after it, up to the next "$ " line, are its expected output
  (standard output, then standard error).  A line "..." stands for any number of lines.
- A fenced block right after a line "<!-- same as PATH -->": its text must equal the file
  PATH (relative to the top of the source tree).

Exit status 0 when every example holds, 1 otherwise.  With --update, a console example
whose output changed is written back with what the command printed now (an expected output
that ends in "..." keeps that many leading lines and the "..."); read the diff before
committing it.
"""
import argparse
import os
import re
import subprocess
import sys

SAME_AS = re.compile(r"^<!-- same as (\S+) -->$")


def blocks(lines):
    """(info string, first line number, body lines, the line before the fence)."""
    i = 0
    while i < len(lines):
        m = re.match(r"^(```+)(\S*)\s*$", lines[i])
        if not m:
            i += 1
            continue
        fence, info, start = m.group(1), m.group(2), i
        body = []
        i += 1
        while i < len(lines) and lines[i].rstrip() != fence:
            body.append(lines[i])
            i += 1
        before = lines[start - 1].strip() if start > 0 else ""
        yield info, start + 1, body, before
        i += 1


def matches(expected, actual):
    """expected may hold "..." lines, each standing for any number of lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[k:]) for k in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def run(root, cmdline):
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": os.environ.get("HOME", "/")}
    proc = subprocess.run(["/bin/sh", "-c", cmdline], cwd=root, capture_output=True, text=True,
                          timeout=300, env=env)
    out = (proc.stdout + proc.stderr).replace("\r", "").splitlines()
    return out, proc.returncode


def check_console(path, line, body, root, failures, updates=None):
    sessions = []
    for number, text in enumerate(body, start=line + 1):
        if text.startswith("$ "):
            sessions.append((number, text[2:], []))
        elif sessions:
            sessions[-1][2].append(text.rstrip())
        elif text.strip():
            failures.append(f"{path}:{number}: output before any command")
    for number, cmdline, expected in sessions:
        actual, status = run(root, cmdline)
        where = f"{path}:{number}: $ {cmdline}"
        while expected and not expected[-1]:
            expected.pop()
        if not matches(expected, actual):
            if updates is not None:
                updates.append((number, len(expected), updated(expected, actual)))
            failures.append(f"{where}\n  expected:\n" +
                            "\n".join("    " + e for e in expected) + "\n  got:\n" +
                            "\n".join("    " + a for a in actual))


def updated(expected, actual):
    """The new expected output: actual, cut at the first "..." where expected has one."""
    if "..." in expected:
        keep = expected.index("...")
        return actual[:keep] + ["..."]
    return actual


def rewrite(path, lines, updates):
    """Replaces, from the last to the first, the expected lines after each command line."""
    for number, count, new in sorted(updates, reverse=True):
        first = number  # the line after the "$ " line, 0-based
        lines[first:first + count] = new
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def check_same_as(path, line, body, target, root, failures):
    try:
        with open(os.path.join(root, target), encoding="utf-8") as f:
            text = f.read().splitlines()
    except OSError as e:
        failures.append(f"{path}:{line}: {target}: {e.strerror}")
        return
    if [t.rstrip() for t in text] != [b.rstrip() for b in body]:
        failures.append(f"{path}:{line}: the block differs from {target}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True, help="top of the source tree")
    parser.add_argument("--update", action="store_true",
                        help="write each changed console output back into its file")
    parser.add_argument("docs", nargs="+")
    args = parser.parse_args()

    failures = []
    examples = 0
    for doc in args.docs:
        path = os.path.join(args.root, doc)
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        updates = [] if args.update else None
        for info, line, body, before in blocks(lines):
            same = SAME_AS.match(before)
            if same:
                examples += 1
                check_same_as(doc, line, body, same.group(1), args.root, failures)
            elif info == "console":
                examples += 1
                check_console(doc, line, body, args.root, failures, updates)
        if updates:
            rewrite(path, lines, updates)

    for f in failures:
        print("FAIL:", f)
    print(f"{examples} examples, {len(failures)} failures")
    return 1 if failures or examples == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
