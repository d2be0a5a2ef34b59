#!/usr/bin/env python3
"""Checks `velmar3 machine show` and `machine import` against the real lspci.

    check_lspci.py --command VELMAR3

For every machine of a set (the examples, the built-in sample, and machines of bridges
whose subordinate bus lies above the secondary, 16- and 32-bit I/O windows, multi-function
devices, 16-bit decoders and every header register lspci decodes), it writes
`machine show -xxx`, runs `lspci -F DUMP` with -t, -n, -nn, -v, -vv, -x, -k and -s/-d, and
checks that lspci prints what machine show prints, line for line: only the names of the
family's boards (which pci.ids does not list) and the register sizes (which a dump does not
hold) may differ.  Field by field it checks lspci's -vv against machine show --json: IDs,
class, I/O addresses, interrupt line, header type, the bridges' bus numbers and I/O
windows.  Then `machine import` takes back what lspci -F -xxx wrote of each, and a real
machine's dump kept in tests/lspci/: the bytes come back exactly, lspci sees the same
machine, and detect runs on it.  Exit status 0 when all holds, 77 (skipped) without lspci.
"""
import argparse
import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIPPED = 77


def adapter(bus, device, function, model, io, **extra):
    f = {"bus": bus, "device": device, "function": function, "vendor_id": "0x1E5A",
         "device_id": model, "command": "0x0007", "interrupt_line": 10,
         "bars": [{"io": io, "size": 16}],
         "adapter": {"revision": "0x10", "eeprom": None, "phys": []}}
    f.update(extra)
    return f


def bridge(bus, device, secondary, config, **extra):
    f = {"bus": bus, "device": device, "function": 0, "vendor_id": "0x1014",
         "device_id": "0x0022", "header_type": 1, "secondary_bus": secondary,
         "command": "0x0007", "config": config}
    f.update(extra)
    return f


# Bridges in every shape: subordinate above secondary (a bus reached below the secondary
# one), a 16-bit and a 32-bit I/O window, a closed window, a bus that no bridge reaches,
# a bridge whose range covers a bus that another bridge's range covers too.
BRIDGES = {"pci": [
    bridge(0, 1, 2, {"0x1A": "0x05", "0x1C": "0x20", "0x1D": "0x30"},
           bars=[{"io": "0x1800", "size": 16}]),
    bridge(2, 0, 3, {"0x1A": "0x04", "0x1C": "0x31", "0x1D": "0x31", "0x30": "0x01",
                     "0x32": "0x01"}, command="0x0001"),
    adapter(3, 0, 0, "0xC240", "0x3000", interrupt_line=9),
    adapter(4, 2, 0, "0xC210", "0x3100", command="0x0005"),
    adapter(5, 0, 0, "0xB110", "0x2100",
            bars=[{"io": "0x2100", "size": 16}, {"memory": "0xFEB00000", "size": 256}]),
    bridge(0, 2, 6, {"0x1A": "0x06", "0x1C": "0xF0", "0x1D": "0x00"}),
    bridge(0, 4, 4, {"0x1A": "0x04"}),
    adapter(0, 3, 0, "0xC230", "0x1000"),
    adapter(0, 3, 1, "0xC230", "0x1010"),
    adapter(0, 3, 3, "0xB120", "0x1020"),
    adapter(0, 5, 0, "0xC250", "0x1040",
            bars=[{"io": "0x1040", "size": 32, "decode_16": True}]),
    adapter(0, 7, 0, "0xC220", "0x1080", command="0x0002"),
    adapter(8, 0, 0, "0xB110", "0x4000"),
]}

# Every register of the header that lspci decodes, through "config" bytes.
REGISTERS = {"pci": [
    adapter(0, 6, 0, "0xC210", "0xE000", config={
        "0x06": "0xB0", "0x07": "0x02", "0x08": "0x23", "0x0B": "0x02", "0x0C": "0x08",
        "0x0D": "0x40", "0x0F": "0x85", "0x2C": "0x86", "0x2D": "0x80", "0x2E": "0x34",
        "0x2F": "0x12", "0x30": "0x01", "0x32": "0x0C", "0x33": "0xFD", "0x3D": "0x01",
        "0x3E": "0x05", "0x3F": "0x10", "0x34": "0x40", "0x40": "0x01", "0x41": "0x50",
        "0x50": "0x05", "0x51": "0x60", "0x60": "0x55", "0x61": "0x00", "0x62": "0x34",
        "0x18": "0x0C", "0x1C": "0x10"},
        bars=[{"io": "0xE000", "size": 32}, None,
              {"memory": "0xC0000000", "size": 4096}]),
    adapter(0, 7, 0, "0xC220", "0xE100", command="0x0006", interrupt_line=255,
            config={"0x0B": "0x02", "0x0A": "0x99", "0x0F": "0xC0", "0x06": "0x10",
                    "0x34": "0x40", "0x40": "0x09", "0x41": "0x40"}),
    adapter(0, 8, 0, "0xB110", "0xE200", config={"0x0A": "0x04", "0x0B": "0x06"}),
    adapter(0, 9, 0, "0xB120", "0xE300", config={"0x0B": "0x77", "0x09": "0x8A"}),
    bridge(0, 10, 1, {"0x09": "0x01", "0x06": "0x10", "0x34": "0x48", "0x48": "0x0D",
                      "0x49": "0x00", "0x4C": "0x5A", "0x4D": "0x1E", "0x4E": "0x10",
                      "0x4F": "0xC2", "0x1A": "0x02", "0x1B": "0x20", "0x1E": "0x00",
                      "0x1F": "0x22", "0x20": "0xA0", "0x21": "0xFE", "0x22": "0xB0",
                      "0x23": "0xFE", "0x24": "0x01", "0x25": "0xC0", "0x26": "0xF1",
                      "0x27": "0xCF", "0x28": "0x01", "0x2C": "0x01", "0x38": "0x00",
                      "0x39": "0x00", "0x3A": "0x0F", "0x3B": "0xFE", "0x3E": "0x13",
                      "0x3F": "0x0A", "0x1C": "0x10", "0x1D": "0x10"}),
    bridge(0, 11, 3, {"0x0B": "0x00", "0x1C": "0x11", "0x1D": "0x21"}),
    adapter(1, 0, 0, "0xC240", "0x1000"),
    adapter(3, 0, 0, "0xC240", "0x1100"),
]}


def pair(bus_type, bus, slot, io_base):
    key = "pci_slot" if bus_type == 5 else "eisa_slot"
    return {"p": {"bus_type": bus_type, "bus": bus, key: slot, "io_base": io_base, "phy": 4}}


# The driver instances that claim adapters, and the EISA adapters beside the PCI ones.
DRIVERS = {
    "pci": [adapter(0, 6, 0, "0xB110", "0x1000"), adapter(0, 7, 0, "0xC210", "0x1010"),
            adapter(0, 8, 1, "0xC210", "0x1020"), adapter(0, 8, 0, "0xC210", "0x1030")],
    "eisa": [{"bus": 0, "slot": 3, "adapter": {"revision": "0x10", "eeprom": None}},
             {"bus": 0, "slot": 5, "adapter": {"revision": "0x10", "eeprom": None}}],
    "devices": [{"name": "KelVM33", "pair_record": pair(5, 0, 6, "0x1000")},
                {"name": "KelVM32", "pair_record": pair(5, 0, 0x28, "0x1020")},
                {"name": "KelVM300", "pair_record": pair(5, 0, 7, "0x1010")},
                {"name": "KelVM37", "pair_record": pair(5, 0, 8, "0x1010")},
                {"name": "KelVM31", "pair_record": pair(2, 0, 5, 0)}],
}
# -k: which driver instance each slot names ("" for none).
DRIVEN = {"00:06.0": "KelVM33", "00:07.0": "", "00:08.1": "KelVM32", "00:08.0": "",
          "eisa:0:3": "", "eisa:0:5": "KelVM31"}

VIEWS = [[], ["-n"], ["-nn"], ["-v"], ["-vv"], ["-vv", "-nn"], ["-v", "-n"], ["-x"],
         ["-xxx"], ["-D"], ["-k"], ["-vvk"], ["-t"], ["-tv"], ["-tvnn"], ["-D", "-t"],
         ["-s", "3:"], ["-d", ":c240"], ["-t", "-s", "3:"], ["-t", "-s", "0:3"],
         ["-t", "-s", "5:"], ["-t", "-d", "1014:"], ["-t", "-s", "7:"], ["-vv", "-s", ".1"]]


def class_names(temp):
    """An ID database of lspci's own with its class names and no vendor or device: lspci
    then names every board as machine show names one it does not know ("Device
    8086:1229"), while the class names stay the ones machine show takes from it."""
    help_text = subprocess.run(["lspci", "--help"], capture_output=True, text=True).stderr
    m = re.search(r"ID database instead of (\S+)", help_text + "")
    path = m.group(1).rstrip(".") if m else "/usr/share/misc/pci.ids"
    candidates = [path, path[:-3] if path.endswith(".gz") else path + ".gz"]
    source = next((p for p in candidates if os.path.exists(p)), None)
    if source is None:
        raise RuntimeError("lspci's ID database is not at %s" % path)
    opener = gzip.open if source.endswith(".gz") else open
    with opener(source, "rt", encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("C "))
    out = os.path.join(temp, "classes.ids")
    with open(out, "w") as f:
        f.write("\n".join(lines[start:]) + "\n")
    return out


class Checker:
    def __init__(self, command, temp):
        self.command, self.temp, self.failures, self.count = command, temp, [], 0
        self.classes = class_names(temp)

    def expect(self, name, condition, detail):
        self.count += 1
        if not condition:
            self.failures.append("%s: %s" % (name, detail))

    def velmar3(self, args):
        done = subprocess.run([self.command] + args, capture_output=True, text=True, cwd=ROOT)
        return done.returncode, done.stdout, done.stderr

    def show(self, machine, args):
        where = ["--machine", machine] if machine else []
        status, out, err = self.velmar3(["machine", "show"] + args + where)
        if status != 0:
            raise RuntimeError("machine show %s: exit %d: %s" % (args, status, err))
        return out

    def lspci(self, dump, args, names=False):
        ids = [] if names else ["-i", self.classes]
        done = subprocess.run(["lspci", "-F", dump] + ids + args, capture_output=True,
                              text=True)
        return done.stdout

    def path(self, name, text):
        p = os.path.join(self.temp, name)
        with open(p, "w") as f:
            f.write(text if isinstance(text, str) else json.dumps(text, indent=1))
        return p


def rows(dump_text):
    """slot -> the configuration bytes a dump holds."""
    out, slot = {}, None
    for line in dump_text.splitlines():
        m = re.match(r"^(?:0000:)?([0-9a-f]{2}:[0-9a-f]{2}\.[0-7]) ", line)
        if m:
            slot = m.group(1)
            out[slot] = bytearray()
        elif slot and re.match(r"^[0-9a-f]{2}: ", line):
            out[slot] += bytes(int(b, 16) for b in line[4:].split())
    return out


def dword(data, at):
    return int.from_bytes(data[at:at + 4], "little") if len(data) >= at + 4 else 0


def normalize(text, functions, config):
    """Our text as lspci -F can print it: no machine line, no EISA slots, no drivers, the
    family's names as pci.ids-less lspci gives them, no sizes on register lines, and no
    line for a register that holds 0 (lspci sees no register there)."""
    lines = text.splitlines()[1:]
    out, slot, region, eisa = [], None, 0, False
    for line in lines:
        m = re.match(r"^(?:0000:)?([0-9a-f]{2}:[0-9a-f]{2}\.[0-7]) ", line)
        if m:
            slot, region, eisa = m.group(1), 0, False
        elif line.startswith("eisa:"):
            eisa = True
            continue
        if eisa and (line.startswith("\t") or line == ""):
            eisa = line != ""
            continue
        if line.startswith("\tKernel driver in use: "):
            continue
        line = re.sub(r"Velmar-3 ([0-9A-F]{4}) \[1e5a:([0-9a-f]{4})\]",
                      lambda g: "Device [1e5a:%s]" % g.group(2), line)
        line = re.sub(r"Velmar-3 ([0-9A-F]{4})",
                      lambda g: "Device 1e5a:%s" % g.group(1).lower(), line)
        r = re.match(r"^\t(Region (\d+): )?(I/O ports|Memory) at ", line)
        if r and slot in functions:
            f = functions[slot]
            shown = [i for i, b in enumerate(f["bars"])
                     if dword(config[slot], 0x10 + 4 * i) not in (0, 0xFFFFFFFF) or b]
            index = int(r.group(2)) if r.group(2) else shown[region]
            region += 1
            if dword(config[slot], 0x10 + 4 * index) in (0, 0xFFFFFFFF):
                continue
            line = re.sub(r" \[size=\d+[KMGT]?\]$", "", line)
        out.append(line)
    return out


def capabilities_listed(lines):
    """Capabilities by offset only: machine show lists them, lspci also decodes them."""
    out, inside = [], False
    for line in lines:
        if inside and line.startswith("\t\t"):
            continue
        inside = line.startswith("\tCapabilities: [")
        out.append(line[:line.index("] ") + 2] if inside else line)
    return out


def parse_vv(text):
    """lspci -vv -nn, by slot: the fields the comparison reads."""
    out, f = {}, None
    for line in text.splitlines():
        m = re.match(r"^([0-9a-f]{2}:[0-9a-f]{2}\.[0-7]) .*\[([0-9a-f]{4})\]: .*"
                     r"\[([0-9a-f]{4}):([0-9a-f]{4})\]( \(rev ([0-9a-f]{2})\))?", line)
        if m:
            f = out[m.group(1)] = {"class": int(m.group(2), 16), "vendor": int(m.group(3), 16),
                                   "device": int(m.group(4), 16),
                                   "revision": int(m.group(6) or "0", 16), "io": {},
                                   "irq": 0, "bus": None, "window": None}
            continue
        if f is None:
            continue
        m = re.match(r"^\tRegion (\d): I/O ports at ([0-9a-f]+)", line)
        if m:
            f["io"][int(m.group(1))] = int(m.group(2), 16)
        m = re.match(r"^\tInterrupt: pin . routed to IRQ (\d+)", line)
        if m:
            f["irq"] = int(m.group(1))
        m = re.match(r"^\tBus: primary=(..), secondary=(..), subordinate=(..)", line)
        if m:
            f["bus"] = tuple(int(g, 16) for g in m.groups())
        m = re.match(r"^\tI/O behind bridge: (?:([0-9a-f]+)-([0-9a-f]+) .*)?\[(16|32)-bit\]", line)
        if m:
            f["window"] = ((int(m.group(1), 16), int(m.group(2), 16), int(m.group(3)))
                           if m.group(1) else None)
    return out


def fields_agree(c, name, listed, ours, config):
    c.expect(name + ": the same functions", sorted(listed) == sorted(ours),
             "lspci %s, machine show %s" % (sorted(listed), sorted(ours)))
    for slot, f in ours.items():
        l = listed.get(slot)
        if l is None:
            continue
        io = {b["index"]: b["io"] for b in f["bars"] if b and "io" in b and
              (b["io"] or f["command"] & 1)}
        # lspci -F lists the upper half of a 64-bit memory register as a register too.
        for i in range(1, len(f["bars"])):
            lower = dword(config[slot], 0x10 + 4 * (i - 1))
            if not lower & 1 and lower & 6 == 4 and i in l["io"]:
                io.setdefault(i, l["io"][i])
        got = {"vendor": f["vendor_id"], "device": f["device_id"], "class": f["class"],
               "revision": f["revision"], "io": io, "irq": f["interrupt_line"],
               "bus": (f["primary_bus"], f["secondary_bus"], f["subordinate_bus"])
               if f["header_type"] == 1 else None,
               "window": (f["io_window"]["first"], f["io_window"]["last"],
                          f["io_window"]["bits"]) if f.get("io_window") else None}
        for key, value in got.items():
            c.expect("%s %s: %s" % (name, slot, key), l[key] == value,
                     "lspci %r, machine show --json %r" % (l[key], value))


def compare_views(c, name, machine):
    dump = c.path(name + ".xxx", c.show(machine, ["-xxx"]))
    ours_json = json.loads(c.show(machine, ["--json"]))
    functions = {f["location"]: f for f in ours_json["functions"]}
    config = rows(open(dump).read())
    for args in VIEWS:
        expected = capabilities_listed(c.lspci(dump, args).splitlines())
        got = capabilities_listed(normalize(c.show(machine, args), functions, config))
        first = next((i for i, (a, b) in enumerate(zip(expected, got)) if a != b),
                     min(len(expected), len(got)))
        c.expect("%s: machine show %s" % (name, " ".join(args)), expected == got,
                 "first difference at line %d:\n  lspci:        %r\n  machine show: %r" %
                 (first + 1, expected[first] if first < len(expected) else None,
                  got[first] if first < len(got) else None))
    fields_agree(c, name, parse_vv(c.lspci(dump, ["-vv", "-nn"])), functions, config)
    # Every size a register line gives is the size of that register in the machine.
    for line_slot, index, size in sizes_of(c.show(machine, ["-vv"])):
        bar = functions[line_slot]["bars"][index]
        c.expect("%s %s: Region %d size" % (name, line_slot, index),
                 bar is not None and bar["size"] == size, "%s against %s" % (size, bar))
    return dump


def sizes_of(text):
    slot = None
    for line in text.splitlines():
        m = re.match(r"^([0-9a-f]{2}:[0-9a-f]{2}\.[0-7]) ", line)
        slot = m.group(1) if m else slot
        m = re.match(r"^\tRegion (\d): .* \[size=(\d+)([KMG]?)\]$", line)
        if m:
            yield slot, int(m.group(1)), int(m.group(2)) << (10 * " KMG".index(m.group(3) or " "))


def hex_rows(text):
    return [l for l in text.splitlines() if re.match(r"^[0-9a-f]{2}: ", l)]


def round_trip(c, name, machine, dump):
    """lspci's own dump of our export, imported with our -vv beside it, gives the same
    bytes and the same view."""
    written = c.path(name + ".lspci.xxx", c.lspci(dump, ["-xxx"]))
    listing = c.path(name + ".vv", c.show(machine, ["-vv"]))
    imported = os.path.join(c.temp, name + ".imported.json")
    status, out, err = c.velmar3(["machine", "import", written, "-vv", listing, "-o", imported])
    c.expect(name + ": import", status == 0 and err == "", "exit %d: %s" % (status, err))
    if status != 0:
        return
    again = c.show(imported, ["-xxx"])
    c.expect(name + ": import gives back lspci's dump byte for byte",
             hex_rows(again) == hex_rows(open(written).read()), again[:2000])
    c.expect(name + ": the imported machine shows as the machine did",
             normalize_view(c.show(imported, ["-vv"])) ==
             normalize_view(c.show(machine, ["-vv"])), "")
    status, out, err = c.velmar3(["detect", "--machine", imported])
    c.expect(name + ": detect on the imported machine", status == 0, err)


def normalize_view(text):
    """-vv without the machine line, EISA slots and drivers: what an import can carry."""
    out, eisa = [], False
    for line in text.splitlines()[1:]:
        if line.startswith("eisa:"):
            eisa = True
        elif eisa and line == "":
            eisa = False
            continue
        if not eisa and not line.startswith("\tKernel driver in use: "):
            out.append(line)
    return out


def drivers(c, machine):
    text = c.show(machine, ["-k"])
    named, slot = {}, None
    for line in text.splitlines()[1:]:
        if not line.startswith("\t"):
            slot = line.split()[0]
            named[slot] = ""
        elif line.startswith("\tKernel driver in use: "):
            named[slot] = line.split(": ", 1)[1]
    c.expect("drivers: -k names the instance whose pair record names the adapter",
             named == DRIVEN, "got %s" % named)
    j = json.loads(c.show(machine, ["--json"]))
    got = {f["location"]: f["driver"] or "" for f in j["functions"]}
    got.update({e["location"]: e["driver"] or "" for e in j["eisa"]})
    c.expect("drivers: --json", got == DRIVEN, "got %s" % got)


def real_machine(c, dump, listing):
    name = os.path.basename(dump)
    imported = os.path.join(c.temp, name + ".json")
    status, out, err = c.velmar3(["machine", "import", dump, "-vv", listing, "-o", imported])
    c.expect(name + ": import", status == 0, "exit %d: %s" % (status, err))
    if status != 0:
        return
    status, out, err = c.velmar3(["detect", "--machine", imported])
    c.expect(name + ": detect runs on it", status == 0 and "Adapters" in out, err)
    again = c.path(name + ".again", c.show(imported, ["-xxx"]))
    c.expect(name + ": machine show -xxx gives back the dump",
             hex_rows(open(again).read()) == hex_rows(open(dump).read()), "")
    for args in (["-vv"], ["-t"], ["-n"], ["-x"]):
        c.expect(name + ": lspci -F %s sees the same machine in the re-export" % " ".join(args),
                 c.lspci(again, args, True) == c.lspci(dump, args, True),
                 c.lspci(again, args, True)[:1500])
    # Without the listing, a register that holds an address is refused, saying what to do.
    status, out, err = c.velmar3(["machine", "import", dump])
    c.expect(name + ": import without a listing", status == 2 and out == "" and
             "run lspci -vv" in err and len(err.splitlines()) == 1, "exit %d: %s" % (status, err))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--command", required=True)
    options = parser.parse_args()
    if shutil.which("lspci") is None:
        print("SKIPPED: lspci is not installed (Debian package pciutils; scripts/bootstrap.sh "
              "installs it)")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="velmar3-lspci-") as temp:
        c = Checker(os.path.abspath(options.command), temp)
        machines = [("sample", None)]
        machines += [(os.path.basename(p)[:-5], p)
                     for p in sorted(glob.glob(os.path.join(ROOT, "examples", "machines", "*.json")))]
        machines += [(n, c.path(n + ".json", m)) for n, m in
                     (("bridges", BRIDGES), ("registers", REGISTERS), ("drivers", DRIVERS))]
        for name, machine in machines:
            dump = compare_views(c, name, machine)
            round_trip(c, name, machine, dump)
        drivers(c, c.path("drivers.json", DRIVERS))
        for dump in sorted(glob.glob(os.path.join(ROOT, "tests", "lspci", "*.xxx"))):
            real_machine(c, dump, dump[:-4] + ".vv")
    for f in c.failures:
        print("FAIL", f)
    version = subprocess.run(["lspci", "--version"], capture_output=True, text=True).stdout
    print("%d checks, %d failures (%s)" % (c.count, len(c.failures), version.strip()))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
