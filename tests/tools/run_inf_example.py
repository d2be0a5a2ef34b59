#!/usr/bin/env python3
"""Runs a shell section of an NT setup script (INF) against a simulated machine.

Only the part of the setup script language that the examples use is understood: set,
set-add, read-syms, ifint, ifstr, ifstr(i), else, endif, goto with "Label = +" lines,
QueryListSize, the $(), *() and >() operators, LoadLibrary, LibraryProcedure, FreeLibrary and
Return.  $() is a textual substitution, as in the setup program, so an empty variable drops
out of an argument list.  LibraryProcedure calls the export through the velmar3 command
(loading the library afresh each time, as "velmar3 call" does) and takes the text it hands
back.  A procedure that returns FALSE stops the run, as the setup program's error dialog
would.

    run_inf_example.py --machine MACHINE.json FILE.inf SECTION [ARG ...]

prints the values the section returns, one a line.  The velmar3 command is --command, or
else build/native/velmar3 of the source tree this script is in.
"""
import argparse
import json
import os
import re
import subprocess
import sys


class InfError(Exception):
    pass


# --- Values: a list is text that starts with "{" ---

def split_list(text):
    """The raw items of a list text."""
    text = text.strip()
    if not (text.startswith("{") and text.endswith("}")):
        raise InfError(f"not a list: {text}")
    body, items, cur, depth, quoted, i = text[1:-1], [], "", 0, False, 0
    while i < len(body):
        c = body[i]
        if quoted:
            cur += c
            if c == '"':
                if body[i + 1:i + 2] == '"':
                    cur += '"'
                    i += 1
                else:
                    quoted = False
        elif c == '"':
            quoted = True
            cur += c
        elif c == "{":
            depth += 1
            cur += c
        elif c == "}":
            depth -= 1
            cur += c
        elif c == "," and depth == 0:
            items.append(cur.strip())
            cur = ""
        else:
            cur += c
        i += 1
    if quoted or depth:
        raise InfError(f"unbalanced list: {text}")
    if cur.strip() or items:
        items.append(cur.strip())
    return items


def unquote(item):
    if len(item) >= 2 and item[0] == '"' and item[-1] == '"':
        return item[1:-1].replace('""', '"')
    return item


def quote_item(value):
    if value == "" or any(c in value for c in ' ,"{}'):
        return '"' + value.replace('"', '""') + '"'
    return value


def make_list(values):
    return "{" + ",".join(quote_item(v) for v in values) + "}"


def atol(text):
    m = re.match(r"\s*([+-]?\d+)", text)
    return int(m.group(1)) if m else 0


# --- Parsing a line after textual substitution ---

class Parser:
    def __init__(self, text):
        self.text, self.pos = text, 0

    def skip(self):
        while self.pos < len(self.text) and self.text[self.pos] in " \t":
            self.pos += 1

    def done(self):
        self.skip()
        return self.pos >= len(self.text)

    def peek(self):
        self.skip()
        return self.text[self.pos] if self.pos < len(self.text) else ""

    def token(self):
        """One value: a quoted string, a list, *(...), >(...) or a bare word."""
        self.skip()
        t = self.text
        if t.startswith("*(", self.pos) or t.startswith(">(", self.pos):
            op = t[self.pos]
            self.pos += 2
            args = [self.token()]
            while self.peek() == ",":
                self.pos += 1
                args.append(self.token())
            if self.peek() != ")":
                raise InfError(f"missing ) in {t}")
            self.pos += 1
            if len(args) != 2:
                raise InfError(f"{op}() takes two arguments: {t}")
            items = split_list(args[0])
            if op == "*":
                n = atol(args[1])
                return unquote(items[n - 1]) if 1 <= n <= len(items) else ""
            return "{" + ",".join(items + [quote_item(args[1])]) + "}"
        if t.startswith('"', self.pos):
            end = self.pos + 1
            while end < len(t):
                if t[end] == '"':
                    if t[end + 1:end + 2] == '"':
                        end += 2
                        continue
                    break
                end += 1
            raw = t[self.pos:end + 1]
            self.pos = end + 1
            return unquote(raw)
        if t.startswith("{", self.pos):
            depth, end, quoted = 0, self.pos, False
            while end < len(t):
                c = t[end]
                if quoted:
                    if c == '"' and t[end + 1:end + 2] == '"':
                        end += 1
                    elif c == '"':
                        quoted = False
                elif c == '"':
                    quoted = True
                elif c == "{":
                    depth += 1
                elif c == "}":
                    depth -= 1
                    if depth == 0:
                        break
                end += 1
            raw = t[self.pos:end + 1]
            self.pos = end + 1
            return raw
        m = re.compile(r"[^\s,()]+").match(t, self.pos)
        if not m:
            raise InfError(f"cannot read {t[self.pos:]!r}")
        self.pos = m.end()
        return m.group(0)

    def tokens(self):
        out = []
        while not self.done():
            out.append(self.token())
            if self.peek() == ",":
                self.pos += 1
        return out


# --- The script ---

def read_inf(path):
    sections, current = {}, None
    with open(path, encoding="latin-1") as f:
        for raw in f:
            line = strip_comment(raw.rstrip("\n")).strip()
            if not line:
                continue
            m = re.match(r"^\[(.+)\]$", line)
            if m:
                current = sections.setdefault(m.group(1), [])
            elif current is not None:
                current.append(line)
    return sections


def strip_comment(line):
    quoted = False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == ";" and not quoted:
            return line[:i]
    return line


class Machine:
    def __init__(self, command, machine):
        self.command, self.machine = command, machine
        self.libraries = {}

    def call(self, name, args):
        short = name[len("Velmar3"):] if name.startswith("Velmar3") else name
        proc = subprocess.run([self.command, "call", short] + args +
                              ["--machine", self.machine, "--json"],
                              capture_output=True, text=True, timeout=120)
        if proc.returncode != 0:
            raise InfError(f"{name}: velmar3 failed: {proc.stdout}{proc.stderr}".strip())
        answer = json.loads(proc.stdout)
        if answer.get("leftover_dos_names"):
            raise InfError(f"{name} left DOS names behind: {answer['leftover_dos_names']}")
        if answer["result"] != 1:
            raise InfError(f"LibraryProcedure {name} {args} returned FALSE")
        return answer["text"]


class Section:
    def __init__(self, sections, name, machine, args):
        if name not in sections:
            raise InfError(f"no section [{name}]")
        self.sections, self.lines, self.machine = sections, sections[name], machine
        self.vars = {f"${i}": a for i, a in enumerate(args)}

    def substitute(self, line):
        def value(m):
            name = m.group(1)
            if name.startswith("!"):
                raise InfError(f"global {name} is not known here")
            if name not in self.vars:
                raise InfError(f"$({name}) is not set")
            return self.vars[name]
        pattern = re.compile(r"\$\((\$?!?[A-Za-z0-9_]+)\)")
        while pattern.search(line):
            line = pattern.sub(value, line)
        return line

    def labels(self):
        out = {}
        for i, line in enumerate(self.lines):
            m = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)\s*=\s*\+$", line)
            if m:
                out[m.group(1)] = i
        return out

    def skip_block(self, i):
        """From an if that is false: the index of its else or endif (at the same depth)."""
        depth = 0
        while True:
            i += 1
            if i >= len(self.lines):
                raise InfError("if without endif")
            word = self.lines[i].split()[0].lower()
            if word.startswith("if"):
                depth += 1
            elif word == "endif":
                if depth == 0:
                    return i
                depth -= 1
            elif word.startswith("else") and depth == 0:
                return i

    def run(self):
        labels = self.labels()
        i, steps = 0, 0
        while i < len(self.lines):
            steps += 1
            if steps > 100000:
                raise InfError("the section does not end")
            line = self.lines[i]
            word = line.split()[0].lower()
            if re.match(r"^[A-Za-z_][A-Za-z0-9_]*\s*=\s*\+$", line):
                i += 1
                continue
            rest = self.substitute(line[len(line.split()[0]):])
            args = Parser(rest).tokens()
            if word in ("set", "set-add"):
                if len(args) < 3 or args[1] != "=":
                    raise InfError(f"bad {word}: {line}")
                if word == "set":
                    self.vars[args[0]] = args[2] if len(args) > 2 else ""
                else:
                    self.vars[args[0]] = str(atol(args[2]) + atol(args[3]))
            elif word == "read-syms":
                for l in self.sections[args[0]]:
                    p = Parser(self.substitute(l)).tokens()
                    if len(p) >= 2 and p[1] == "=":
                        self.vars[p[0]] = p[2] if len(p) > 2 else ""
            elif word in ("ifint", "ifstr", "ifstr(i)"):
                if len(args) != 3:
                    raise InfError(f"bad {word}: {line}")
                a, op, b = args
                if word == "ifint":
                    a, b = atol(a), atol(b)
                elif word == "ifstr(i)":
                    a, b = a.lower(), b.lower()
                holds = {"==": a == b, "!=": a != b, "<": a < b, ">": a > b, "<=": a <= b,
                         ">=": a >= b}[op]
                if not holds:
                    i = self.skip_block(i)
                    if self.lines[i].split()[0].lower() == "endif":
                        i += 1
                        continue
            elif word == "else":
                # Reached from a true branch: go past the endif.
                depth = 0
                while True:
                    i += 1
                    w = self.lines[i].split()[0].lower()
                    if w.startswith("if"):
                        depth += 1
                    elif w == "endif":
                        if depth == 0:
                            break
                        depth -= 1
            elif word == "endif":
                pass
            elif word == "goto":
                if args[0] not in labels:
                    raise InfError(f"no label {args[0]}")
                i = labels[args[0]]
            elif word == "querylistsize":
                self.vars[args[0]] = str(len(split_list(args[1])))
            elif word == "loadlibrary":
                disk, path, var = args
                if os.path.basename(path.replace("\\", "/")).lower() != "velmar3.dll":
                    raise InfError(f"LoadLibrary of {path}")
                handle = f"lib{len(self.machine.libraries) + 1}"
                self.machine.libraries[handle] = "loaded"
                self.vars[var] = handle
            elif word == "libraryprocedure":
                var, handle, name = args[:3]
                if self.machine.libraries.get(handle) != "loaded":
                    raise InfError(f"LibraryProcedure on {handle}, which is not loaded")
                self.vars[var] = self.machine.call(name, args[3:])
            elif word == "freelibrary":
                if self.machine.libraries.get(args[0]) != "loaded":
                    raise InfError(f"FreeLibrary of {args[0]}, which is not loaded")
                self.machine.libraries[args[0]] = "freed"
            elif word == "return":
                return args
            else:
                raise InfError(f"not understood here: {line}")
            i += 1
        return []


def main():
    parser = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--command", default=os.path.join(root, "build", "native", "velmar3"))
    parser.add_argument("--machine", required=True)
    parser.add_argument("inf")
    parser.add_argument("section")
    parser.add_argument("args", nargs="*")
    a = parser.parse_args()
    if not a.command:
        parser.error("no velmar3 command: give --command")
    machine = Machine(a.command, a.machine)
    try:
        values = Section(read_inf(a.inf), a.section, machine, a.args).run()
        still = [h for h, state in machine.libraries.items() if state == "loaded"]
        if still:
            raise InfError(f"the section returned without FreeLibrary of {', '.join(still)}")
    except InfError as e:
        print(f"{a.inf}: [{a.section}]: {e}")
        return 1
    for v in values:
        print(v)
    return 0


if __name__ == "__main__":
    sys.exit(main())
