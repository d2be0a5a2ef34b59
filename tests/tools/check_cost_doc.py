#!/usr/bin/env python3
"""Checks that the cost tables of docs/performance.md say what tests/costs/exact_costs.txt says.

A cost table is a Markdown table with a "checked by" column.  Its rows are named by their
section heading and their first cell; their figures are the decimal numbers of every other
cell, in order, except the "derivation" column, hexadecimal numbers and backticked names.
Every row of the doc must be a row of the table file with the same figures, and every row
of the table file a row of the doc.

--dump prints the doc's rows in the table file's format (names left as f1, f2, ...).
Exit status 0 when the two agree, 1 otherwise.
"""
import argparse
import re
import sys

FIGURE = re.compile(r"(?<![\w.])(\d+)[nai]?(?![\w.])")  # "3n" is the figure 3


def figures(cell):
    text = re.sub(r"`[^`]*`", " ", cell)
    text = re.sub(r"0x[0-9A-Fa-f]+", " ", text)
    return [int(n) for n in FIGURE.findall(text)]


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def doc_rows(path):
    """{(section, row): [figures]} and the rows in the doc's order."""
    rows, order = {}, []
    section, header = "", None
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        if line.startswith("#"):
            section, header = line.lstrip("#").strip(), None
            continue
        if not line.startswith("|"):
            header = None
            continue
        if header is None:
            header = [h.lower() for h in cells(line)]
            continue
        if set(line.replace("|", "").strip()) <= set("-: "):
            continue
        if "checked by" not in header:
            continue
        row = cells(line)
        found = []
        for name, cell in zip(header[1:], row[1:]):
            if name != "derivation":
                found += figures(cell)
        key = (section, row[0])
        if key in rows:
            sys.exit(f"{path}:{i + 1}: row {row[0]!r} twice in {section!r}")
        rows[key] = found
        order.append(key)
    return rows, order


def table_rows(path):
    """{(section, row): (key, [figures])} from the table file."""
    rows = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split("|")]
            if len(parts) != 4:
                sys.exit(f"{path}:{n}: expected 'key | section | row | figures'")
            key, section, row, values = parts
            found = [int(v.split("=")[1]) for v in values.split()]
            rows[(section, row)] = (key, found)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("doc")
    parser.add_argument("table")
    parser.add_argument("--dump", action="store_true")
    args = parser.parse_args()
    doc, order = doc_rows(args.doc)
    if args.dump:
        for section, row in order:
            values = " ".join(f"f{i + 1}={v}" for i, v in enumerate(doc[(section, row)]))
            print(f"? | {section} | {row} | {values}")
        return 0
    table = table_rows(args.table)
    faults = []
    for key in order:
        if key not in table:
            faults.append(f"doc row missing from the table: {key[0]} / {key[1]}")
        elif table[key][1] != doc[key]:
            faults.append(f"{table[key][0]}: doc says {doc[key]}, table says {table[key][1]}")
    for key, (name, _) in table.items():
        if key not in doc:
            faults.append(f"{name}: table row missing from the doc: {key[0]} / {key[1]}")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{len(order)} rows agree")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
