"""Machine transformations whose effect on the library's answer is known: run_scenarios.py
runs every scenario once as written and once under each transformation that applies to its
machine, with the expected output mapped by the transformation's stated effect.

Each transformation is a class with a NAME, its EFFECT in words and make(scenario), which
returns the transformed scenario (machine, arguments and expected output) or raises
NotApplicable with the reason.  Whether one applies is read from the machine and from the
expected output: a transformation applies only where its effect can be stated exactly, and
only where it changes the machine (a transformation that changes nothing cannot fail).

    eeprom_timing_0, _1, _3   every adapter with an EEPROM at "eeprom_output_delay" 0, 1, 3
                              (a 24C02's tAA from at once to the slow end of the
                              datasheets): no effect, counts included
    command_bits              the memory-space and bus-master bits (0x0006) set in every
                              function's command register, I/O enable as it was: no effect
                              (detect's reason "I/O decoding is off (command register N)"
                              quotes N with the bits)
    io_off_first              the first adapter the output lists loses its I/O enable: its
                              list item, its card record (the count one less) and, under
                              detect, its PHY query are gone; the enumeration's trace keeps
                              its two "Found" lines and loses its I/O base and interrupt
                              lines; counts are not compared (its range probe is skipped)
    subordinate_raise         every bridge's subordinate bus (config byte 0x1A) raised to the
                              last bus below the next one in use: the buses it adds are
                              empty, no effect
    bus_renumber              the highest bus in use but bus 0 that can move (a bus behind a
                              bridge with every bus of the bridge's range, or a bus no bridge
                              covers) moved into the free bus numbers next to it, with every
                              bridge's secondary and subordinate numbers: its bus numbers in
                              the output, the arguments, the trace and the driver records
                              move by the offset; the scan order and the counts stay, and so
                              does bit 0 of a moved bridge's primary bus (the offset is even)
    behind_bridge             on a machine without bridges, every function of bus 0 moved to
                              the highest free bus, behind a new bridge 0x8086:0x244E (no
                              model of the family's) at bus 0's device 31 whose I/O window
                              covers their ranges: bus numbers move as under bus_renumber,
                              and the bridge costs what unrelated_function's function costs
    function_order            the machine file's function list and each adapter's PHY list
                              reversed: no effect (not where two I/O ranges of one bus
                              overlap: the machine's order decides which one answers)
    unrelated_function        a function 0x1E5A:0xB130 (a model no row of the adapter table
                              names) with an I/O range at the highest free device of bus 0:
                              one more configuration read per scan (FindAdapter 1,
                              FindPciCards 2, detect 3), in config_reads and ioctls, and one
                              more "Found" line in the enumeration's trace
    phy_status_bits           every bit of a PHY register that the library must ignore
                              inverted (of the status register every bit but bit 0, extended
                              capability): no effect (under detect only PHYs with bit 0 set,
                              whose status no reason quotes)
    phy_revision              the revision number (identifier bits 0-3) of every PHY
                              inverted: no effect
    io_move                   the whole PCI I/O map (every I/O BAR and bridge I/O window)
                              moved by a multiple of 0x1000 to its top below 0x10000: every
                              PCI I/O base in the output, the callers' arguments, the trace
                              and the driver records moves by the same amount

A scenario or case opts out with "skip_variants": {"NAME": "why", ...}; a NAME may be a
transformation, the prefix "eeprom_timing" for the three corners, or "all".  Standard
library only.
"""

import copy
import json
import os
import re

NO_BRIDGE = 0xFFFFFFFF
BUS_TYPE_PCI = 5
LAST_SCANNED_BUS = 31
PORT_SPACE_16 = 0x10000
LOWEST_MOVED_PORT = 0x1000  # below lies the ISA range and a bridge's default window


class NotApplicable(Exception):
    pass


class VariantError(Exception):
    """A transformation that broke on a machine."""


def num(value):
    """A machine file's number (JSON integer or C-notation string), or None."""
    if isinstance(value, bool):
        return None
    if isinstance(value, int):
        return value
    if not isinstance(value, str) or not value:
        return None
    text = value
    base = 10
    if len(text) > 1 and text[0] == "0" and text[1] in "xX":
        base, text = 16, text[2:]
    elif len(text) > 1 and text[0] == "0":
        base, text = 8, text[1:]
    if not text:
        return None
    try:
        return int(text, base) if all(c in "0123456789abcdefABCDEF" for c in text) else None
    except ValueError:
        return None


def hash_x(value):
    """printf's %#x: "0" for zero, else 0x and lower-case digits."""
    return "0" if value == 0 else "0x%x" % value


# --- the machine ------------------------------------------------------------------------

def pci(machine):
    functions = machine.get("pci", [])
    return functions if isinstance(functions, list) else []


def adapters(machine):
    """Every controller of the machine, PCI and EISA."""
    out = []
    for entry in pci(machine) + (machine.get("eisa", []) if isinstance(machine.get("eisa"), list)
                                 else []):
        if isinstance(entry, dict) and isinstance(entry.get("adapter"), dict):
            out.append(entry["adapter"])
    return out


def phys(machine):
    out = []
    for adapter in adapters(machine):
        if isinstance(adapter.get("phys"), list):
            out += [p for p in adapter["phys"] if isinstance(p, dict)]
    return out


def config_key(function, offset):
    """The key of function's raw configuration byte at offset, or None."""
    raw = function.get("config")
    if isinstance(raw, dict):
        for key in raw:
            if num(key) == offset:
                return key
    return None


def config_byte(function, offset):
    key = config_key(function, offset)
    return None if key is None else num(function["config"][key])


def set_config_byte(function, offset, value):
    key = config_key(function, offset)
    function.setdefault("config", {})[key if key is not None else "0x%02x" % offset] = value


def raw_in(function, first, last):
    raw = function.get("config")
    return isinstance(raw, dict) and any(first <= (num(k) or -1) <= last for k in raw)


def command(function):
    value = num(function.get("command", 1))
    low, high = config_byte(function, 0x04), config_byte(function, 0x05)
    if value is None:
        raise NotApplicable("a command register that is not a number")
    if low is not None:
        value = (value & 0xFF00) | low
    if high is not None:
        value = (value & 0x00FF) | high << 8
    return value


def set_command(function, value):
    function["command"] = "0x%04X" % value
    if config_key(function, 0x04) is not None:
        set_config_byte(function, 0x04, value & 0xFF)
    if config_key(function, 0x05) is not None:
        set_config_byte(function, 0x05, value >> 8)


def is_bridge(function):
    return num(function.get("header_type", 0)) == 1


def bridge_buses(function):
    """A bridge's (secondary, subordinate) as its configuration space holds them."""
    secondary = config_byte(function, 0x19)
    if secondary is None:
        secondary = num(function.get("secondary_bus", 0))
    subordinate = config_byte(function, 0x1A)
    if subordinate is None:
        subordinate = num(function.get("subordinate_bus", secondary))
    if secondary is None or subordinate is None:
        raise NotApplicable("a bridge bus number that is not a number")
    return secondary, subordinate


def set_bridge_buses(function, secondary, subordinate):
    """Writes a bridge's bus numbers where its machine file keeps them: the raw bytes 0x19
    and 0x1A where given, the keys otherwise (the subordinate bus follows the secondary one
    unless the file or its raw bytes say otherwise)."""
    if config_key(function, 0x19) is not None:
        set_config_byte(function, 0x19, secondary)
    else:
        function["secondary_bus"] = secondary
    if "subordinate_bus" in function:
        function["subordinate_bus"] = subordinate
    if config_key(function, 0x1A) is not None or (
            "subordinate_bus" not in function and subordinate != secondary):
        set_config_byte(function, 0x1A, subordinate)


def bridges(machine):
    return [f for f in pci(machine) if isinstance(f, dict) and is_bridge(f)]


def used_buses(machine):
    """Every bus a function sits on or a bridge's secondary-to-subordinate range covers."""
    used = {0}
    for f in pci(machine):
        bus = num(f.get("bus"))
        if bus is None:
            raise NotApplicable("a bus number that is not a number")
        used.add(bus)
    for b in bridges(machine):
        secondary, subordinate = bridge_buses(b)
        used.update(range(secondary, subordinate + 1))
    return used


def io_ranges(function):
    """(base, size) of every I/O BAR of a function."""
    out = []
    for bar in function.get("bars") or []:
        if isinstance(bar, dict) and "io" in bar:
            base, size = num(bar["io"]), num(bar.get("size"))
            if base is None or size is None:
                raise NotApplicable("an I/O BAR that is not a number")
            out.append((base, size))
    return out


def io_window(bridge, machine):
    """A bridge's I/O window (base, end), or None when it is closed: from its raw bytes 0x1C,
    0x1D, 0x30-0x33, else its "io_window" key, else the window firmware gives it (the 4 KiB
    blocks from the lowest I/O BAR behind it through the highest)."""
    base, limit = config_byte(bridge, 0x1C), config_byte(bridge, 0x1D)
    if base is not None or limit is not None:
        upper = [config_byte(bridge, o) or 0 for o in (0x30, 0x31, 0x32, 0x33)]
        if any(upper):
            raise NotApplicable("a bridge with a 32-bit I/O window")
        begin, end = ((base or 0) & 0xF0) << 8, (((limit or 0) & 0xF0) << 8) | 0xFFF
        return (begin, end) if begin <= end else None
    window = bridge.get("io_window")
    if window == "closed":
        return None
    if isinstance(window, dict):
        return num(window.get("base", 0)), num(window.get("limit", 0)) | 0xFFF
    secondary, subordinate = bridge_buses(bridge)
    behind = [(b, b + s) for f in pci(machine)
              if secondary <= num(f.get("bus")) <= subordinate for b, s in io_ranges(f)]
    if not behind:
        return None
    return (min(b for b, _ in behind) & ~0xFFF, (max(e for _, e in behind) - 1) | 0xFFF)


def overlapping_ports(machine):
    """True when two I/O ranges of one bus overlap."""
    by_bus = {}
    for f in pci(machine):
        for base, size in io_ranges(f):
            by_bus.setdefault(num(f.get("bus")), []).append((base, base + size))
    for ranges in by_bus.values():
        ranges.sort()
        for (_, end), (begin, _) in zip(ranges, ranges[1:]):
            if begin < end:
                return True
    return False


def counts_config_requests(machine):
    """True when the machine's faults pick configuration requests by their number."""
    faults = machine.get("faults")
    return isinstance(faults, dict) and ("config_fail_at" in faults or "config_short" in faults)


def devices(machine):
    out = machine.get("devices", [])
    return [d for d in out if isinstance(d, dict)] if isinstance(out, list) else []


def pair_entries(machine):
    """The entries of the driver records that describe a PCI adapter."""
    out = []
    for d in devices(machine):
        record = d.get("pair_record")
        if isinstance(record, dict):
            if "hex" in record:
                raise NotApplicable("a driver record given as hex")
            for side in ("p", "b"):
                entry = record.get(side)
                if isinstance(entry, dict) and num(entry.get("bus_type", 0)) == BUS_TYPE_PCI:
                    out.append(entry)
    return out


def function_at(machine, bus, slot):
    found = [f for f in pci(machine) if num(f.get("bus")) == bus and
             num(f.get("device")) == slot & 0x1F and num(f.get("function")) == slot >> 5]
    return found[0] if len(found) == 1 else None


# --- the expected output ----------------------------------------------------------------

ITEM = re.compile(r'"\{""(-?\d+)"",""(-?\d+)"",""Velmar3P"",""(-?\d+)"",""(-?\d+)"",""(-?\d+)"",'
                  r'""(-?\d+)""\}"')
ITEM_TEXT = '"{""%d"",""%d"",""Velmar3P"",""%d"",""%d"",""%d"",""%d""}"'
RESULT_TEXT_ROOM = 1023
ITEM_ROOM = 78  # the longest item and its separator


def list_items(text):
    """The items of an enumeration's text as lists of six numbers (bus, slot, bus type, I/O
    base, length, interrupt: the option name left out), or NotApplicable when the text is no
    such list."""
    if not isinstance(text, str) or not text.startswith("{") or not text.endswith("}"):
        raise NotApplicable("an enumeration text that is not a list")
    body = text[1:-1]
    items, at = [], 0
    while at < len(body):
        if items:
            if body[at] != ",":
                raise NotApplicable("an enumeration text that is not a list of items")
            at += 1
        m = ITEM.match(body, at)
        if not m:
            raise NotApplicable("an enumeration text that is not a list of items")
        items.append([int(g) for g in m.groups()])
        at = m.end()
    return items


def list_text(items):
    return "{" + ",".join(ITEM_TEXT % tuple(i) for i in items) + "}"


def is_detect(expect):
    return isinstance(expect, dict) and expect.get("command") == "detect"


def outputs(expect):
    """The export outputs an expected object holds: itself, or detect's two listings."""
    if not isinstance(expect, dict):
        return []
    if is_detect(expect):
        return [o for o in (expect.get("enumeration"), expect.get("cards")) if isinstance(o, dict)]
    return [expect]


def detect_adapters(expect):
    if is_detect(expect):
        return [a for a in expect.get("adapters", []) if isinstance(a, dict)]
    return []


def map_items(expect, change):
    """change(item) on every item of the enumeration text; an item it returns None for goes."""
    for out in outputs(expect):
        if out.get("export") == "Velmar3FindAdapter" and out.get("text") is not None:
            items = [change(list(i)) for i in list_items(out["text"])]
            out["text"] = list_text([i for i in items if i is not None])


def map_records(expect, change):
    for out in outputs(expect):
        if out.get("export") == "Velmar3FindPciCards" and isinstance(out.get("records"), list):
            records = [change(dict(r)) for r in out["records"]]
            out["records"] = [r for r in records if r is not None]
            if isinstance(out.get("count"), int):
                out["count"] -= len(records) - len(out["records"])


def map_trace(expect, change):
    """change(lines) on the trace: the export's, and under detect its listings' as well."""
    holders = [expect] + (outputs(expect) if is_detect(expect) else [])
    for out in holders:
        if isinstance(out, dict) and isinstance(out.get("trace"), list):
            out["trace"] = change(list(out["trace"]))


def map_stats(expect, change):
    if isinstance(expect, dict) and isinstance(expect.get("stats"), dict):
        change(expect["stats"])


def export_of(scenario):
    args = scenario["args"]
    if args[0] == "detect":
        return "detect"
    return args[1] if len(args) > 1 else None


# Positions of the numbers of the callers' arguments: (bus type, bus, I/O base).
ARGUMENT_PLACES = {"GetPhy": [(4, 3, 6)], "GetPhyPairs2": [(4, 3, 6), (8, 7, 10)]}


def argument_number(scenario, text):
    """An argument's number as the library takes it, or None where that is not plain: the
    setup procedure's text in decimal, the command's numbers of GetPhyPairs2 in decimal or
    0x-hex."""
    if re.fullmatch(r"0|[1-9]\d{0,8}", text):
        return int(text)
    if export_of(scenario) == "GetPhyPairs2" and re.fullmatch(r"0[xX][0-9a-fA-F]{1,8}", text):
        return int(text, 16)
    return None


def pci_arguments(scenario):
    """(index of the bus, index of the I/O base) of every PCI adapter a call names."""
    args = scenario["args"]
    out = []
    for type_at, bus_at, io_at in ARGUMENT_PLACES.get(export_of(scenario), []):
        if len(args) <= type_at:
            continue
        bus_type = argument_number(scenario, args[type_at])
        if bus_type is None:
            raise NotApplicable("a bus type argument that is not a plain number")
        if bus_type == BUS_TYPE_PCI:
            out.append((bus_at, io_at))
    return out


def map_arguments(scenario, bus=None, io=None):
    """Maps the bus and I/O base arguments of a PCI adapter in a GetPhy or GetPhyPairs2 call."""
    args = scenario["args"]
    for bus_at, io_at in pci_arguments(scenario):
        for at, change in ((bus_at, bus), (io_at, io)):
            if change is None or at >= len(args):
                continue
            value = argument_number(scenario, args[at])
            if value is None:
                raise NotApplicable("a PCI argument that is not a plain number")
            args[at] = ("0x%X" if args[at][:2] in ("0x", "0X") else "%d") % change(value)


def argument_buses(scenario):
    buses = set()
    for bus_at, _ in pci_arguments(scenario):
        if bus_at < len(scenario["args"]):
            buses.add(argument_number(scenario, scenario["args"][bus_at]))
    return buses


# How often each export scans every bus: a function more costs one header read a scan.
SCANS = {"detect": 3, "FindAdapter": 1, "FindPciCards": 2, "GetPhy": 0, "GetPhyPairs2": 0}
FOUND = re.compile(r"^V: Found 0x[0-9a-f]+:0x[0-9a-f]+ PCI Controller on Bus (0|0x[0-9a-f]+), "
                   r"Device (0|0x[0-9a-f]+),")


def count_scans(scenario, expect):
    """A function more on bus 0, at a device number that answered nothing: one header read
    more a scan (function 1 of its device answers nothing), one more request."""
    scans = SCANS[export_of(scenario)]

    def stats(s):
        for key in ("config_reads", "ioctls"):
            if isinstance(s.get(key), int):
                s[key] += scans
    map_stats(expect, stats)


def add_found_line(scenario, expect, vendor, device_id, device):
    """The enumeration's trace line for a function more at bus 0, device, function 0."""
    line = "V: Found %s:%s PCI Controller on Bus 0, Device %s, Function 0.\n" % (
        hash_x(vendor), hash_x(device_id), hash_x(device))

    def trace(lines):
        if export_of(scenario) != "FindAdapter":
            return lines
        at = len(lines)
        for i, text in enumerate(lines):
            m = FOUND.match(text)
            if m and (int(m.group(1), 0), int(m.group(2), 0)) > (0, device):
                at = i
                break
        return lines[:at] + [line] + lines[at:]
    map_trace(expect, trace)


# --- the transformations ----------------------------------------------------------------

class Transformation:
    NAME = ""
    EFFECT = ""
    EXPORTS = ("detect", "FindAdapter", "FindPciCards", "GetPhy", "GetPhyPairs2")

    def make(self, scenario):
        if export_of(scenario) not in self.EXPORTS:
            raise NotApplicable("not for %s" % export_of(scenario))
        variant = copy.deepcopy(scenario)
        self.change(variant, variant["machine"], variant.get("expect"))
        if variant["machine"] == scenario["machine"]:
            raise NotApplicable("the machine has nothing it changes")
        return variant

    def change(self, scenario, machine, expect):
        raise NotImplementedError


class EepromTiming(Transformation):
    def __init__(self, delay):
        self.delay = delay
        self.NAME = "eeprom_timing_%d" % delay
        self.EFFECT = ("every EEPROM at eeprom_output_delay %d: answers and counts unchanged"
                       % delay)

    def change(self, scenario, machine, expect):
        for adapter in adapters(machine):
            if adapter.get("eeprom") is not None:
                adapter["eeprom_output_delay"] = self.delay


class CommandBits(Transformation):
    NAME = "command_bits"
    EFFECT = "memory space and bus master (0x0006) set in every command register: no change"
    REASON = re.compile(r"command register 0x([0-9A-F]{4})")

    def change(self, scenario, machine, expect):
        for f in pci(machine):
            set_command(f, command(f) | 0x0006)
        for a in detect_adapters(expect):
            if isinstance(a.get("reason"), str):
                a["reason"] = self.REASON.sub(
                    lambda m: "command register 0x%04X" % (int(m.group(1), 16) | 6), a["reason"])


class IoOffFirst(Transformation):
    NAME = "io_off_first"
    EFFECT = ("I/O enable cleared on the first adapter listed: its item, record and query "
              "gone, its I/O base and interrupt trace lines gone, counts not compared")
    EXPORTS = ("detect", "FindAdapter", "FindPciCards")

    def change(self, scenario, machine, expect):
        first = None
        for out in outputs(expect):
            if out.get("export") == "Velmar3FindAdapter" and out.get("text") is not None:
                items = list_items(out["text"])
                first = first or (items and (items[0][0], items[0][1]))
            elif out.get("export") == "Velmar3FindPciCards" and out.get("records"):
                r = out["records"][0]
                first = first or (r.get("bus"), r.get("slot"))
        if not first:
            raise NotApplicable("no adapter listed")
        if machine.get("faults"):
            raise NotApplicable("its faults count requests, which the left-out probe changes")
        for out in outputs(expect):
            if out.get("export") == "Velmar3FindAdapter" and \
                    len(out.get("text") or "") > RESULT_TEXT_ROOM - ITEM_ROOM:
                raise NotApplicable("a full result text: the room freed takes another item")
        function = function_at(machine, *first)
        if function is None or (command(function) & 1) == 0:
            raise NotApplicable("the first adapter listed is not one function of the machine")
        if export_of(scenario) == "detect" and overlapping_ports(machine):
            raise NotApplicable("overlapping I/O ranges: the others' queries would change")
        set_command(function, command(function) & ~1)
        bus, slot = first
        map_items(expect, lambda i: None if (i[0], i[1]) == first else i)
        map_records(expect, lambda r: None if (r.get("bus"), r.get("slot")) == first else r)
        if export_of(scenario) == "detect":
            expect["adapters"] = [a for a in expect.get("adapters", [])
                                  if not (a.get("bus_type") == BUS_TYPE_PCI and
                                          (a.get("bus"), a.get("slot")) == first)]
        found = "V: Found TLan Controller on Bus %s, Device %s, Function %s.\n" % (
            hash_x(bus), hash_x(slot & 0x1F), hash_x(slot >> 5))

        def trace(lines):
            out, dropping = [], False
            for line in lines:
                if dropping and line.startswith("V: Found "):
                    dropping = False
                if not dropping:
                    out.append(line)
                dropping = dropping or line == found
            return out
        map_trace(expect, trace)
        scenario["stats"] = False
        if isinstance(expect, dict):
            expect.pop("stats", None)


class SubordinateRaise(Transformation):
    NAME = "subordinate_raise"
    EFFECT = "every bridge's subordinate bus raised over empty buses: no change"

    def change(self, scenario, machine, expect):
        ranges = {bridge_buses(b) for b in bridges(machine)}
        function_buses = {num(f.get("bus")) for f in pci(machine)}
        for b in bridges(machine):
            secondary, subordinate = bridge_buses(b)
            if subordinate < secondary:
                continue  # it forwards no bus: a raise would make it forward some
            used = set(function_buses)
            for other in ranges - {(secondary, subordinate)}:
                used.update(range(other[0], other[1] + 1))
            above = [u for u in used if u > subordinate]
            top = min(above) - 1 if above else 255
            if top > subordinate:
                set_bridge_buses(b, secondary, top)


class BusRenumber(Transformation):
    NAME = "bus_renumber"
    EFFECT = ("the highest bus in use but bus 0 (with the buses behind it) moved into the free "
              "buses next to it: its bus numbers move in the output, arguments, trace and "
              "driver records")
    FOUND = re.compile(r"^(V: Found (?:0x[0-9a-f]+:0x[0-9a-f]+ PCI |"
                       r"TLan (?:0x[0-9a-f]+:0x[0-9a-f]+ )?)"
                       r"Controller on Bus )(0|0x[0-9a-f]+)(, .*)$", re.S)
    NOT_FOUND = re.compile(r"^(V: (?:Did not find|Invalid VendorID for) PCI device on Bus #)(\d+)"
                           r"(, PriBusType (\d+), .*)$", re.S)
    SLOT = re.compile(r"\b([0-9a-f]{2}):([0-9a-f]{2})\.([0-7])\b")

    def change(self, scenario, machine, expect):
        if counts_config_requests(machine):
            raise NotApplicable("its faults count configuration requests, whose order it moves")
        ranges = sorted({bridge_buses(b) for b in bridges(machine)})
        if any(sub < sec for sec, sub in ranges):
            raise NotApplicable("a bridge whose subordinate bus is below its secondary")
        # The units that move as one: the bus ranges behind bridges (nested ones within the
        # outer) and every other bus a function sits on.
        units = []
        for low, high in ranges:
            if units and low <= units[-1][1]:
                units[-1] = (units[-1][0], max(units[-1][1], high))
            else:
                units.append((low, high))
        # Bus 0 stays: it is the root, the one bus that needs no bridge in front of it.
        units += [(b, b) for b in {num(f.get("bus")) for f in pci(machine)}
                  if b != 0 and not any(low <= b <= high for low, high in units)]
        units = [u for u in units if u[0] > 0]
        # Every bus number the scenario names: moving a unit onto one would change a match.
        named = (used_buses(machine) | {num(e.get("bus", 0)) for e in pair_entries(machine)} |
                 argument_buses(scenario))
        if None in named:
            raise NotApplicable("a bus number that is not a number")
        for low, high in sorted(units, reverse=True):
            if high > LAST_SCANNED_BUS:
                continue
            # A bridge on a moved bus reads its primary bus in the dword at 0x18, which a
            # probe of register index 2 tests for bit 0: an even offset keeps that bit.
            step = 2 if any(low <= num(b.get("bus")) <= high for b in bridges(machine)) else 1
            above = [u for u in named if u > high] + [LAST_SCANNED_BUS + 1]
            below = [u for u in named if u < low] + [-1]
            offset = (min(above) - 1 - high) // step * step
            if offset == 0:
                offset = -((low - max(below) - 1) // step * step)
            if offset != 0:
                break
        else:
            raise NotApplicable("no free buses next to a bus in use")

        def moved(bus):
            return bus + offset if isinstance(bus, int) and low <= bus <= high else bus
        self.move(scenario, machine, expect, moved)

    def move(self, scenario, machine, expect, moved):
        """The functions of the buses that moved(bus) moves go with them, and so does every
        bus number of them in the arguments, the driver records and the output."""
        for f in pci(machine):
            f["bus"] = moved(num(f["bus"]))
            if config_byte(f, 0x18) is not None:
                set_config_byte(f, 0x18, moved(config_byte(f, 0x18)))
            if is_bridge(f):
                secondary, subordinate = bridge_buses(f)
                set_bridge_buses(f, moved(secondary), moved(subordinate))
        for entry in pair_entries(machine):
            entry["bus"] = moved(num(entry.get("bus", 0)))
        map_arguments(scenario, bus=moved)

        def item(i):
            i[0] = moved(i[0])
            return i
        map_items(expect, item)

        def record(r):
            r["bus"] = moved(r.get("bus"))
            if r.get("bridge_bus") != NO_BRIDGE:
                r["bridge_bus"] = moved(r.get("bridge_bus"))
            return r
        map_records(expect, record)
        for a in detect_adapters(expect):
            if a.get("bus_type") == BUS_TYPE_PCI:
                a["bus"] = moved(a.get("bus"))
                args = a.get("query", {}).get("args")
                if isinstance(args, list) and len(args) > 1 and re.fullmatch(r"\d+", args[1]):
                    args[1] = str(moved(int(args[1])))
            if isinstance(a.get("reason"), str):
                a["reason"] = self.SLOT.sub(
                    lambda m: "%02x:%s.%s" % (moved(int(m.group(1), 16)), m.group(2),
                                              m.group(3)), a["reason"])

        def line(text):
            m = self.FOUND.match(text)
            if m:
                return m.group(1) + hash_x(moved(int(m.group(2), 0))) + m.group(3)
            m = self.NOT_FOUND.match(text)
            if m and int(m.group(4)) == BUS_TYPE_PCI:
                return m.group(1) + str(moved(int(m.group(2)))) + m.group(3)
            return text
        map_trace(expect, lambda lines: [line(t) for t in lines])


class BehindBridge(BusRenumber):
    NAME = "behind_bridge"
    VENDOR, DEVICE = 0x8086, 0x244E  # a PCI-to-PCI bridge of no family
    EFFECT = ("bus 0's functions moved behind a new bridge 0x8086:0x244E at bus 0's device 31, "
              "to the highest free bus: their bus numbers move as under bus_renumber, and the "
              "bridge costs one configuration read per scan and a \"Found\" trace line")

    def change(self, scenario, machine, expect):
        if bridges(machine):
            raise NotApplicable("a machine with bridges of its own")
        if machine.get("detection_device", "present") != "present":
            raise NotApplicable("no detection device to count reads on")
        if counts_config_requests(machine):
            raise NotApplicable("its faults count configuration requests, whose order it moves")
        moving = [f for f in pci(machine) if num(f.get("bus")) == 0]
        if not moving:
            raise NotApplicable("nothing on bus 0")
        named = (used_buses(machine) | {num(e.get("bus", 0)) for e in pair_entries(machine)} |
                 argument_buses(scenario))
        if None in named:
            raise NotApplicable("a bus number that is not a number")
        target = min([u for u in named if u > 0] + [LAST_SCANNED_BUS + 1]) - 1
        if target == 0:
            raise NotApplicable("no free bus above bus 0")
        ranges = [(b, b + size) for f in moving for b, size in io_ranges(f)]
        if any(b < LOWEST_MOVED_PORT or e > PORT_SPACE_16 for b, e in ranges):
            raise NotApplicable("I/O ranges outside 0x1000-0xFFFF")
        self.move(scenario, machine, expect, lambda bus: target if bus == 0 else bus)
        # The bridge forwards the I/O ranges behind it: its window covers them all.
        window = {}
        if ranges:
            window = {"0x1c": (min(b for b, _ in ranges) >> 8) & 0xF0,
                      "0x1d": ((max(e for _, e in ranges) - 1) >> 8) & 0xF0}
        bridge = {"bus": 0, "device": 31, "function": 0, "vendor_id": "0x%04X" % self.VENDOR,
                  "device_id": "0x%04X" % self.DEVICE, "header_type": 1,
                  "secondary_bus": target, "command": "0x0007"}
        if window:
            bridge["config"] = window
        machine["pci"].append(bridge)
        count_scans(scenario, expect)
        add_found_line(scenario, expect, self.VENDOR, self.DEVICE, 31)


class FunctionOrder(Transformation):
    NAME = "function_order"
    EFFECT = "the function list and every PHY list reversed: no change"

    def change(self, scenario, machine, expect):
        if overlapping_ports(machine):
            raise NotApplicable("overlapping I/O ranges: the machine's order decides")
        if isinstance(machine.get("pci"), list):
            machine["pci"].reverse()
        for adapter in adapters(machine):
            if isinstance(adapter.get("phys"), list):
                adapter["phys"].reverse()


class UnrelatedFunction(Transformation):
    NAME = "unrelated_function"
    VENDOR, DEVICE = 0x1E5A, 0xB130
    EFFECT = ("a function 0x1E5A:0xB130 with an I/O range at bus 0's highest free device: one "
              "more configuration read per scan, one more \"Found\" trace line")

    def change(self, scenario, machine, expect):
        if machine.get("detection_device", "present") != "present":
            raise NotApplicable("no detection device to count reads on")
        if counts_config_requests(machine):
            raise NotApplicable("its faults count configuration requests")
        taken = {num(f.get("device")) for f in pci(machine) if num(f.get("bus")) == 0}
        free = [d for d in range(31, -1, -1) if d not in taken]
        if not free:
            raise NotApplicable("no free device on bus 0")
        device = free[0]
        busy = [(b, b + s) for f in pci(machine) if num(f.get("bus")) == 0
                for b, s in io_ranges(f)]
        busy += [(w[0], w[1] + 1) for w in (io_window(b, machine) for b in bridges(machine)
                                             if num(b.get("bus")) == 0) if w is not None]
        base = next((p for p in range(0xFFF0, LOWEST_MOVED_PORT - 1, -0x10)
                     if all(p + 0x10 <= b or p >= e for b, e in busy)), None)
        if base is None:
            raise NotApplicable("no free I/O range on bus 0")
        machine.setdefault("pci", []).append({
            "bus": 0, "device": device, "function": 0, "vendor_id": "0x%04X" % self.VENDOR,
            "device_id": "0x%04X" % self.DEVICE, "command": "0x0007", "interrupt_line": 15,
            "bars": [{"io": "0x%04X" % base, "size": 16}]})
        count_scans(scenario, expect)
        add_found_line(scenario, expect, self.VENDOR, self.DEVICE, device)


class PhyStatusBits(Transformation):
    NAME = "phy_status_bits"
    EFFECT = ("every PHY register bit the library must ignore inverted, registers 4 and 5 set "
              "and every status event latched: no change")
    # The machine file's key of each PHY register and the bits of it that the library must
    # ignore: of the status register it reads bit 0 (extended capability) alone.  A
    # register the library never reads joins with all its bits.
    IGNORED = (("status", 0xFFFE), ("advertise", 0xFFFF), ("link_partner", 0xFFFF))
    # Registers the library never reads are given a value where the file leaves them out.
    ABSENT = {"advertise": 0x01E1, "link_partner": 0x45E1}
    # Events whose latched status bits (link status low, jabber and remote fault high) the
    # library's one status read must ignore too.
    EVENTS = ["link_loss", "jabber", "remote_fault"]

    def change(self, scenario, machine, expect):
        for p in phys(machine):
            quotes_status = export_of(scenario) == "detect" and not (num(p.get("status")) or 0) & 1
            if "latched" not in p and not quotes_status:
                p["latched"] = list(self.EVENTS)
            for key, bits in self.IGNORED:
                if key not in p:
                    if key in self.ABSENT:
                        p[key] = "0x%04X" % self.ABSENT[key]
                    continue
                value = num(p[key])
                if value is None:
                    raise NotApplicable("a PHY register that is not a number")
                # detect explains a PHY without the extended-capability bit by quoting its
                # status.
                if key == "status" and export_of(scenario) == "detect" and not value & 1:
                    continue
                p[key] = "0x%04X" % (value ^ bits)


class PhyRevision(Transformation):
    NAME = "phy_revision"
    EFFECT = "every PHY identifier's revision (bits 0-3) inverted: no change"

    def change(self, scenario, machine, expect):
        for p in phys(machine):
            ident = num(p.get("id"))
            if ident is None:
                raise NotApplicable("an identifier that is not a number")
            p["id"] = "0x%08X" % (ident ^ 0xF)


class IoMove(Transformation):
    NAME = "io_move"
    EFFECT = ("the PCI I/O map moved by a multiple of 0x1000: every PCI I/O base in the output, "
              "arguments, trace and driver records moves with it")
    LINES = [re.compile(r"^(V: (?:PCI )?IoBase @ )(0|0x[0-9a-f]+)( for .*)$", re.S),
             re.compile(r"^(V: PCI IoBase Does Not Match!@ )(0|0x[0-9a-f]+)( != )(0|0x[0-9a-f]+)$")]

    def change(self, scenario, machine, expect):
        ranges = []
        for f in pci(machine):
            if raw_in(f, 0x10, 0x27 if not is_bridge(f) else 0x17):
                raise NotApplicable("raw bytes over a base address register")
            ranges += [(b, b + s) for b, s in io_ranges(f)]
        windows = [w for w in (io_window(b, machine) for b in bridges(machine)) if w is not None]
        if not ranges:
            raise NotApplicable("no I/O range")
        low = min(b for b, _ in ranges)
        high = max(e for _, e in ranges + [(w[0], w[1] + 1) for w in windows])
        if low < LOWEST_MOVED_PORT or high > PORT_SPACE_16:
            raise NotApplicable("I/O ranges outside 0x1000-0xFFFF")
        offset = (PORT_SPACE_16 - high) // 0x1000 * 0x1000
        if offset == 0:
            offset = -((low - LOWEST_MOVED_PORT) // 0x1000 * 0x1000)
        if offset == 0:
            raise NotApplicable("no room to move the I/O map")

        for f in pci(machine):
            for bar in f.get("bars") or []:
                if isinstance(bar, dict) and "io" in bar:
                    bar["io"] = "0x%04X" % (num(bar["io"]) + offset)
            if not is_bridge(f):
                continue
            if config_byte(f, 0x1C) is not None or config_byte(f, 0x1D) is not None:
                window = io_window(f, machine)
                if window is None:
                    raise NotApplicable("a closed window in raw bytes")
                base, end = window
                set_config_byte(f, 0x1C, ((base + offset) >> 8) & 0xF0 |
                                ((config_byte(f, 0x1C) or 0) & 0x0F))
                set_config_byte(f, 0x1D, ((end + offset) >> 8) & 0xF0 |
                                ((config_byte(f, 0x1D) or 0) & 0x0F))
            elif isinstance(f.get("io_window"), dict):
                w = f["io_window"]
                w["base"] = num(w.get("base", 0)) + offset
                w["limit"] = num(w.get("limit", 0)) + offset
            # A firmware window follows the BARs behind the bridge by itself.
        for entry in pair_entries(machine):
            entry["io_base"] = num(entry.get("io_base", 0)) + offset
            if not 0 <= entry["io_base"] <= 0xFFFFFFFF:
                raise NotApplicable("a driver record's I/O base out of range")

        def moved(base):
            return base + offset
        map_arguments(scenario, io=moved)

        def item(i):
            i[3] = moved(i[3])
            return i
        map_items(expect, item)

        def record(r):
            r["io_base"] = moved(r.get("io_base"))
            return r
        map_records(expect, record)
        for a in detect_adapters(expect):
            if a.get("bus_type") == BUS_TYPE_PCI:
                a["io_base"] = moved(a.get("io_base"))
                args = a.get("query", {}).get("args")
                if isinstance(args, list) and len(args) > 4 and re.fullmatch(r"\d+", args[4]):
                    args[4] = str(moved(int(args[4])))

        def line(text):
            m = self.LINES[0].match(text)
            if m:
                return m.group(1) + hash_x(moved(int(m.group(2), 0))) + m.group(3)
            m = self.LINES[1].match(text)
            if m:
                return (m.group(1) + hash_x(moved(int(m.group(2), 0))) + m.group(3) +
                        hash_x(moved(int(m.group(4), 0))))
            return text
        map_trace(expect, lambda lines: [line(t) for t in lines])


TRANSFORMATIONS = [EepromTiming(0), EepromTiming(1), EepromTiming(3), CommandBits(), IoOffFirst(),
                   SubordinateRaise(), BusRenumber(), BehindBridge(), FunctionOrder(),
                   UnrelatedFunction(),
                   PhyStatusBits(), PhyRevision(), IoMove()]
NAMES = [t.NAME for t in TRANSFORMATIONS]
GROUPS = {"all": NAMES, "eeprom_timing": [n for n in NAMES if n.startswith("eeprom_timing_")]}


def check_opt_outs(value):
    """The names a "skip_variants" object opts out of; ValueError when it is malformed."""
    if not isinstance(value, dict):
        raise ValueError("\"skip_variants\" is an object of NAME: reason")
    names = set()
    for name, reason in value.items():
        if name not in NAMES and name not in GROUPS:
            raise ValueError("\"skip_variants\": no transformation %s" % name)
        if not isinstance(reason, str) or not reason.strip():
            raise ValueError("\"skip_variants\": %s needs a reason" % name)
        names.update(GROUPS.get(name, [name]))
    return names


def load_machine(scenario, scenario_path):
    """The scenario's machine as a JSON object, or NotApplicable."""
    if "machine" in scenario:
        machine = scenario["machine"]
    elif "machine_file" in scenario:
        path = os.path.join(os.path.dirname(scenario_path), scenario["machine_file"])
        try:
            with open(path, encoding="utf-8") as f:
                machine = json.load(f)
        except (OSError, json.JSONDecodeError):
            raise NotApplicable("its machine file does not load")
    else:
        raise NotApplicable("no machine given as JSON")
    if not isinstance(machine, dict):
        raise NotApplicable("a machine that is not an object")
    return machine


def variants(scenario, scenario_path, only=None):
    """(name, effect, scenario) for every transformation that applies, in table order."""
    if scenario["args"][0] not in ("detect", "call") or scenario.get("expect_exit", 0) != 0:
        return []
    skipped = check_opt_outs(scenario.get("skip_variants", {}))
    try:
        machine = load_machine(scenario, scenario_path)
    except NotApplicable:
        return []
    base = {k: v for k, v in scenario.items() if k not in ("machine_file", "skip_variants")}
    base["machine"] = machine
    out = []
    for t in TRANSFORMATIONS:
        if t.NAME in skipped or (only and t.NAME not in only):
            continue
        try:
            variant = t.make(base)
        except NotApplicable:
            continue
        except (ArithmeticError, AttributeError, KeyError, TypeError, ValueError) as e:
            # A machine of a shape the transformation did not foresee: its run fails
            # with the cause, the others go on.
            out.append((t.NAME, t.EFFECT, VariantError("%s: %s: %s" % (t.NAME,
                                                                       type(e).__name__, e))))
            continue
        variant["description"] = "%s [%s: %s]" % (scenario["description"], t.NAME, t.EFFECT)
        out.append((t.NAME, t.EFFECT, variant))
    return out
