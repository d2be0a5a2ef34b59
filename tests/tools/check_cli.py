#!/usr/bin/env python3
"""Runs the velmar3 command as a user does and checks what it says about what it did.

    check_cli.py --command VELMAR3 [--wine WINE_RUN]

Three tables of cases: where each PHY code came from and why a 99 is a 99 (detect and call
on small machines, each with one fault), the command line's conventions (mistyped options,
the machine named in every output, standard input and output, JSON errors, subcommand
help), and the views of one adapter (machine show, phy, eeprom inspect).  Natively it also
writes to /dev/full and feeds a 3 GB sparse file under a 512 MB address-space limit.
Exit status 0 when every case holds.  Standard library only.
"""
import argparse
import copy
import json
import os
import re
import resource
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

GOOD_EEPROM = {"items": [
    {"config_area": [{"config": [1, 0, 0, 0]}, {"checksum": "auto"}, {"end": True}]},
    {"end": True}, {"at": "0x80"},
    {"node_address": "02a0c9000601"}, {"node_address": "02a0c9000601"},
    {"node_address": "02a0c9000601", "reversed": True}, {"end": True}]}


def adapter_function(**changes):
    """A 0xB110 at 00:06.0, I/O 0x1000, that comes up with PHY code 1."""
    f = {"bus": 0, "device": 6, "function": 0, "vendor_id": "0x1E5A", "device_id": "0xB110",
         "command": "0x0001", "interrupt_line": 9, "bars": [{"io": "0x1000", "size": 16}],
         "adapter": {"revision": "0x23", "eeprom": copy.deepcopy(GOOD_EEPROM),
                     "phys": [{"address": 1, "id": "0x40005013", "status": "0x7809",
                               "control": "0x1000"}]}}
    for key, value in changes.items():
        if key.startswith("adapter_"):
            f["adapter"][key[len("adapter_"):]] = value
        elif value is None:
            del f[key]
        else:
            f[key] = value
    return f


def eeprom_with(*edits):
    e = copy.deepcopy(GOOD_EEPROM)
    for path, value in edits:
        target = e["items"]
        for step in path[:-1]:
            target = target[step]
        target[path[-1]] = value
    return e


def pair_record(phy):
    return {"p": {"bus_type": 5, "bus": 0, "pci_slot": 6, "io_base": "0x1000", "phy": phy}}


# name, machine, expected phy, meaning, text the reason holds (None: no reason)
DETECT_CASES = [
    ("brought up", {"pci": [adapter_function()]}, 1, "probed", None),
    ("fixed by the table", {"pci": [adapter_function(device_id="0xC210")]}, 7,
     "from the table", None),
    # The table fixes no code for a 0xB120: its 1 came from the controller that answers in
    # its range (00:07.0's, first in the file).
    ("a probed model whose range another adapter answers",
     {"pci": [adapter_function(device=7), adapter_function(device_id="0xB120", adapter=None)]},
     1, "probed", None),
    ("the driver's record", {"pci": [adapter_function()],
                             "devices": [{"name": "KelVM31", "pair_record": pair_record(2)}]},
     2, "from the driver", None),
    # No DOS name, no driver: the code is the hardware's, whatever the file's drivers say.
    ("DOS names fail", {"pci": [adapter_function()], "dos_define": "fails",
                        "devices": [{"name": "KelVM31", "pair_record": pair_record(2)}]},
     1, "probed", None),
    ("no EEPROM", {"pci": [adapter_function(adapter_eeprom=None)]}, 99, "undetermined",
     "nothing on the EEPROM bus acknowledged the select byte"),
    ("EEPROM falls silent", {"pci": [adapter_function(adapter_eeprom_silent_after=7)]}, 99,
     "undetermined", "the EEPROM did not acknowledge the word address 0x82 (after 7 acknowledged"),
    ("bad checksum", {"pci": [adapter_function(
        adapter_eeprom=eeprom_with(((0, "config_area", 1, "checksum"), "0x1234")))]},
     99, "undetermined", ", stored 0x1234"),
    ("no good node address", {"pci": [adapter_function(adapter_eeprom=eeprom_with(
        ((3, "check"), "0x0000"), ((4, "check"), "0x0000"), ((5, "check"), "0x0000")))]},
     99, "undetermined", "no node-address copy in the EEPROM has a correct check value; copy at"),
    ("no PHY", {"pci": [adapter_function(adapter_phys=[])]}, 99, "undetermined",
     "no PHY answered the status read at management addresses 0-31"),
    ("no PHY, revision 0x10", {"pci": [adapter_function(adapter_phys=[],
                                                        adapter_revision="0x10")]},
     99, "undetermined", "no PHY answered the status read at management addresses 0-30"),
    ("unlisted PHY", {"pci": [adapter_function(adapter_phys=[
        {"address": 3, "id": "0x12345678", "status": "0x7809"}])]}, 99, "undetermined",
     "the PHY at management address 3 has identifier 0x12345678 (without its revision, "
     "0x12345670), which is not a listed PHY"),
    ("no extended registers", {"pci": [adapter_function(adapter_phys=[
        {"address": 1, "id": "0x40005013", "status": "0x7808"}])]}, 99, "undetermined",
     "status 0x7808, without the extended-capability bit"),
    ("PHY falls silent", {"pci": [adapter_function(adapter_phys=[
        {"address": 1, "id": "0x40005013", "status": "0x7809", "silent_after_reads": 1}])]},
     99, "undetermined", "the PHY at management address 1 answered the status read but not the "
     "identifier read of registers 2 and 3: read as 0, the identifier is 0x00000000, which is "
     "not a listed PHY"),
    ("PHY falls silent after the identifier's high half", {"pci": [adapter_function(
        adapter_phys=[{"address": 1, "id": "0x40005013", "status": "0x7809",
                       "silent_after_reads": 2}])]},
     99, "undetermined", "the PHY at management address 1 answered the status read but not the "
     "identifier read of register 3: read as 0, the identifier is 0x40000000, which is not a "
     "listed PHY"),
    ("driver answers 99", {"pci": [adapter_function()],
                           "devices": [{"name": "KelVM31", "phy_pair": {"primary_phy": 99}}]},
     99, "undetermined", "a driver answered 99, and the hardware was not probed"),
]

def list3(*copies):
    """GOOD_EEPROM with these items as list 3."""
    return {"items": GOOD_EEPROM["items"][:3] + list(copies) + [{"end": True}]}


def raw_image(list1, list3_hex):
    return {"items": [{"raw": list1}, {"at": "0x80"}, {"raw": list3_hex}]}


# Records shorter than adapter initialisation reads them: the bytes they lack read as 0, so
# eeprom inspect must judge them as GetPhy's probe does.  name, EEPROM, good, inspector text
SHORT_RECORD_CASES = [
    ("7-byte copy, check 0x0001", list3({"large": 2, "data": "02a0c900420001"}), True,
     "02:a0:c9:00:42:00  check 0x0001  ok (1 byte missing, read as 0)  1 vote, chosen"),
    ("7-byte copy, check 0x0001 stored as 0x02", list3({"large": 2, "data": "02a0c900420002"}),
     False, "check 0x0002  wrong check value (1 byte missing, read as 0)"),
    ("6-byte copy, check 0x0000", raw_image("d1090054000000006a7e2b7878",
                                            "82060002608c11ff7a78"), True,
     "02:60:8c:11:ff:7a  check 0x0000  ok (2 bytes missing, read as 0)"),
    ("6-byte copy, check not 0x0000", raw_image("d1090054000000006a7e2b7878",
                                                "82060002608c11ff7b78"), False,
     "02:60:8c:11:ff:7b  check 0x0000  wrong check value (2 bytes missing, read as 0)"),
    ("1-byte checksum, check 0x0033", {"items": [
        {"config_area": [{"config": [1, 0, 0, 140]}, {"small": 13, "data": [51]}, {"end": True}]},
        {"end": True}, {"at": "0x80"}, {"node_address": "02a0c9000601"}, {"end": True}]}, True,
     "Checksum: ok (over 0x00-0x08: computed 0x0033, stored 0x0033; 1 byte missing, read as 0)"),
    ("1-byte checksum, one off", {"items": [
        {"config_area": [{"config": [1, 0, 0, 140]}, {"small": 13, "data": [52]}, {"end": True}]},
        {"end": True}, {"at": "0x80"}, {"node_address": "02a0c9000601"}, {"end": True}]}, False,
     "Checksum: wrong (over 0x00-0x08: computed 0x0033, stored 0x0034; 1 byte missing, read as 0)"),
    ("1-byte checksum, check 0x00B3", raw_image("d10800540055000069b37878",
                                               "82080000401e123456168f78"), True,
     "stored 0x00B3; 1 byte missing, read as 0)"),
    ("1-byte checksum, check 0x00B3 stored as 0xB2", raw_image("d10800540055000069b27878",
                                                              "82080000401e123456168f78"), False,
     "Checksum: wrong (over 0x00-0x08: computed 0x00B3, stored 0x00B2; 1 byte missing"),
]

# GetPhy on adapters the scan never lists: name, machine, PCI slot byte or (bus type, slot)
# or (bus type, slot, bus), reason
CALL_CASES = [
    ("I/O decoding off", {"pci": [adapter_function(command="0x0000")]}, 6,
     "I/O decoding is off (command register 0x0000)"),
    ("no I/O register", {"pci": [adapter_function(bars=[{"memory": "0xFE000000",
                                                         "size": 16}])]}, 6,
     "it has no I/O base address register"),
    ("nothing there", {"pci": [adapter_function()]}, 9,
     "no PCI function answers at 00:09.0 (vendor ID 0xFFFF)"),
    ("not listed", {"pci": [adapter_function(device_id="0xB130")]}, 6,
     "0x1E5A:0xB130 is not a listed model"),
    ("no controller", {"pci": [adapter_function(adapter=None)]}, 6,
     "no controller answers in its I/O range"),
    ("detection device missing", {"pci": [adapter_function()], "detection_device": "missing"},
     6, "the detection device could not be opened (error=2)"),
    # A driver that answers about other adapters says nothing about this one.
    ("a driver describes another adapter", {"pci": [adapter_function(adapter=None)],
                                            "devices": [{"name": "KelVM31", "pair_record": {}}]},
     6, "no controller answers in its I/O range"),
    ("detection device missing, a driver describes another adapter",
     {"pci": [adapter_function()], "detection_device": "missing",
      "devices": [{"name": "KelVM31", "pair_record": pair_record(2)}]},
     7, "the detection device could not be opened (error=2)"),
    ("an empty EISA slot, a driver describes another adapter",
     {"devices": [{"name": "KelVM31", "pair_record": {}}]}, (2, 5),
     "no controller answers in the slot's I/O range"),
    ("bus type 0", {"pci": [adapter_function()]}, (0, 0),
     "bus type 0 names no adapter: the hardware was not probed"),
    # The library reads bus 256, where nothing answers; 00:06.0 is not bus 256.
    ("bus 256", {"pci": [adapter_function()]}, (5, 6, 256),
     "no PCI function answers at 100:06.0 (vendor ID 0xFFFF)"),
]


# machine check judges each function as the library reads it, its "config" bytes laid over
# the file's IDs: name, PCI functions, the warnings (exactly)
CHECK_CASES = [
    ("I/O decoding off, a model the table fixes", [adapter_function(device_id="0xC220",
                                                                   command="0x0000")],
     ["00:06.0: I/O decoding is off (command register 0x0000): the scan leaves it out; its PHY "
      "query still answers 6, from the table"]),
    ("I/O decoding off, a probed model", [adapter_function(command="0x0000")],
     ["00:06.0: I/O decoding is off (command register 0x0000): the PHY query answers 99 for "
      "it"]),
    ("config bytes make an adapter's model unlisted",
     [adapter_function(config={"0x02": "0x00"})],
     ["00:06.0: 1e5a:b100 is not a listed model: its adapter is never probed"]),
    ("config bytes make a function a model of the family",
     [adapter_function(vendor_id="0x1234", adapter=None, config={"0x00": "0x5A", "0x01": "0x1E"})],
     ['00:06.0: no "adapter" block: no controller decodes its I/O range, and its PHY code is 99 '
      "unless the table fixes it"]),
    ("function 0 reads vendor ID 0xFFFF",
     [adapter_function(vendor_id="0xFFFF", device_id="0xFFFF", adapter=None, bars=[]),
      adapter_function(function=1)],
     ["00:06.1: function 0 of the device reads vendor ID 0xFFFF, and the scan leaves a device at "
      "the first function that reads so"]),
    ("config bytes make function 0 read vendor ID 0xFFFF",
     [adapter_function(vendor_id="0x8086", device_id="0x1229", adapter=None, bars=[],
                       config={"0x00": "0xFF", "0x01": "0xFF"}),
      adapter_function(function=1)],
     ["00:06.1: function 0 of the device reads vendor ID 0xFFFF, and the scan leaves a device at "
      "the first function that reads so"]),
]


def parsed(out):
    try:
        return json.loads(out)
    except ValueError:
        return {}


def adapter_row(out, location):
    """The adapter of detect --json at location, or {}."""
    rows = [a for a in parsed(out).get("adapters", []) if a.get("location") == location]
    return rows[0] if len(rows) == 1 else {}


def passed_over(out):
    """What detect --json passed over: location -> its reasons."""
    return {p.get("location"): p.get("reasons") for p in parsed(out).get("passed_over", [])}


# A function of the device before the adapter decodes 0x1308-0x130B, the adapter's DIO
# address port: the library's register accesses go astray.
PORTS_TAKEN = {"pci": [
    {"bus": 0, "device": 8, "function": 0, "vendor_id": "0x8086", "device_id": "0x1229",
     "bars": [{"io": "0x1308", "size": 4}]},
    adapter_function(device=8, function=1, device_id="0xC230", command="0x0007",
                     bars=[{"io": "0x1300", "size": 16}], adapter_revision="0x10",
                     adapter_phys=[{"address": 1, "id": "0x20005C00", "status": "0x7809",
                                    "control": "0x3000"}])]}

# Every reason the scan has to pass a function over.
PASSED_OVER = {"pci": [
    adapter_function(),
    adapter_function(device=7, device_id="0xC210", command="0x0000",
                     bars=[{"io": "0x1010", "size": 16}]),
    adapter_function(device=8, bars=[{"memory": "0xFE000000", "size": 16}]),
    {"bus": 0, "device": 9, "function": 0, "vendor_id": "0x8086", "device_id": "0x1229",
     "bars": [{"io": "0x2000", "size": 16}]},
    adapter_function(device=10, function=1, bars=[{"io": "0x1030", "size": 16}]),
    adapter_function(bus=32, bars=[{"io": "0x1040", "size": 16}]),
    adapter_function(device=11)]}

# What the command says about a run, each statement as the machine's records of the run
# give it: name, machine (None: the built-in sample), args ("{m}": the machine file,
# "{t}": a scratch directory, also the working directory), stdin, exit status, check of
# (stdout, stderr).
WHAT_HAPPENED = [
    ("GetPhy's slot as the library read it: the trace's 00:1f.7", None,
     ["call", "GetPhy", "", "0", "5", "4294967302", "4864"], b"", 0,
     lambda o, e: "  reason   no PCI function answers at 00:1f.7 (vendor ID 0xFFFF)\n" in o and
     '  note     slot "4294967302" was read as 2147483647 (0x7FFFFFFF, more than a slot '
     'number byte): its configuration request reached 00:1f.7\n' in o),
    ("GetPhy's bus above 32 bits as the library read it", None,
     ["call", "GetPhy", "", "4294967296", "5", "6", "4128", "--json"], b"", 0,
     lambda o, e: parsed(o).get("reason", "").startswith(
         "no PCI function answers at 7fffffff:06.0 (vendor ID 0xFFFF): the request moved no "
         "byte") and parsed(o).get("notes") == ['bus "4294967296" was read as 2147483647']),
    ("GetPhy's slot 262 reaches 00:06.0", None,
     ["call", "GetPhy", "", "0", "5", "262", "4128"], b"", 0,
     lambda o, e: "  note     slot 262 (0x106, more than a slot number byte): its configuration "
     "request reached 00:06.0\n" in o),
    ("the PHY identifier as the PHY sent it",
     {"pci": [adapter_function(adapter_phys=[{"address": 1, "id": "0x00221619",
                                              "status": "0x7809"}])]},
     ["detect", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: adapter_row(o, "00:06.0").get("reason") ==
     "the PHY at management address 1 has identifier 0x00221619 (without its revision, "
     "0x00221610), which is not a listed PHY"),
    ("a function that takes part of the adapter's ports is named", PORTS_TAKEN,
     ["call", "GetPhy", "", "0", "5", "40", "4864", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: parsed(o).get("notes") == [
         "00:08.0's I/O range 0x1308-0x130B overlaps 00:08.1's (0x1300-0x130F) and decodes "
         "those ports first"]),
    # A failed read leaves the library's variable as it was, and what it then writes breaks
    # the line discipline: the checksum it finds missing is none of the EEPROM's doing.
    ("line violations come before what the EEPROM seemed to hold",
     {"pci": [adapter_function()], "faults": {"port_read_fail_at": 1359}},
     ["call", "GetPhy", "", "0", "5", "6", "4096", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: re.fullmatch(
         r"port read 1359 of the run \(1 byte at port 0x100D\) failed, leaving the library's "
         r"variable as it was; the machine counted \d+ line violations on the EEPROM bus and 1 "
         r"line violation on the management bus; what the buses then carried: EEPROM checksum: "
         r"no configuration area", parsed(o).get("reason", ""))),
    ("a failed port read comes before the EEPROM item it spoiled",
     {"pci": [adapter_function()], "faults": {"port_read_fail_at": 10477}},
     ["call", "GetPhy", "", "0", "5", "6", "4096", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: parsed(o).get("reason", "").startswith(
         "port read 10477 of the run (1 byte at port 0x100D) failed, leaving the library's "
         "variable as it was; ") and parsed(o).get("reason", "").endswith(
         "; what the buses then carried: the EEPROM did not acknowledge the select byte 0xA8 "
         "(after 249 acknowledged bytes)")),
    ("a failed configuration request of the BAR probe, not a missing controller",
     {"pci": [adapter_function()], "faults": {"config_fail_at": 2}},
     ["call", "GetPhy", "", "0", "5", "6", "4096", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: parsed(o).get("reason") ==
     "the configuration read of 4 bytes at offset 0x10 of 00:06.0 failed (error=31)"),
    ("a failed header read, not a refusing detection device",
     {"pci": [adapter_function()], "faults": {"config_fail_at": 1}},
     ["call", "GetPhy", "", "0", "5", "6", "4096", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: parsed(o).get("reason") ==
     "the configuration read of 00:06.0's header failed (error=31)"),
    ("a missing detection device is no machine without adapters",
     {"pci": [adapter_function()], "detection_device": "missing"},
     ["detect", "--machine", "{m}"], b"", 0,
     lambda o, e: "\nDetection device: could not be opened (error=2): the scan read no PCI "
     "function\n" in o),
    ("a missing detection device in detect --json",
     {"pci": [adapter_function()], "detection_device": "missing"},
     ["detect", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: parsed(o).get("detection_device_problem") == "could not be opened (error=2)" and
     passed_over(o).get("00:06.0") == ["no configuration request reached it: the detection "
                                       "device could not be opened (error=2)"]),
    ("a refusing detection device in detect --json",
     {"pci": [adapter_function()], "detection_device": "refuses"},
     ["detect", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: parsed(o).get("detection_device_problem") ==
     "refused the configuration read (error=1)"),
    ("machine check warns of a missing detection device",
     {"pci": [adapter_function()], "detection_device": "missing"},
     ["machine", "check", "{m}", "--json"], b"", 0,
     lambda o, e: [w["path"] for w in parsed(o).get("warnings", [])] == ["/detection_device"]),
    ("another function's PHY, said to be another's",
     {"pci": [adapter_function(device=5, adapter_phys=[{"address": 2, "id": "0x40005020",
                                                        "status": "0x7809"}]),
              adapter_function()]},
     ["detect", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: adapter_row(o, "00:06.0").get("phy") == 2 and
     adapter_row(o, "00:06.0").get("notes") == [
         "00:05.0's I/O range 0x1000-0x100F overlaps 00:06.0's (0x1000-0x100F) and decodes "
         "those ports first: the library's accesses for 00:06.0 reached 00:05.0's controller, "
         "and the answer is 00:05.0's"] and adapter_row(o, "00:05.0").get("notes") == []),
    ("code 1 from a stuck management data line",
     {"pci": [adapter_function(adapter_mgmt_data_idle=0)]},
     ["detect", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: adapter_row(o, "00:06.0").get("phy") == 1 and
     "code 1 tells of a stuck line" in " ".join(adapter_row(o, "00:06.0").get("notes", []))),
    ("--vcd - is refused", None, ["detect", "--vcd", "-"], b"", 2,
     lambda o, e: "--vcd" in e and not os.path.exists("-")),
    ('--vcd "" is refused', None, ["detect", "--vcd", ""], b"", 2, lambda o, e: "--vcd" in e),
    ('"slot" the slot number byte, "location" bb:dd.f, in detect', None,
     ["detect", "--json"], b"", 0,
     lambda o, e: adapter_row(o, "00:08.1").get("slot") == 40 and
     passed_over(o).get("00:05.0") is not None),
    ('"slot" the slot number byte, "location" bb:dd.f, in call FindPciCards', None,
     ["call", "FindPciCards", "--json"], b"", 0,
     lambda o, e: [(c.get("location"), c.get("slot"), c.get("bridge_location"))
                   for c in parsed(o).get("records", []) if c.get("bus") == 1] ==
     [("01:00.0", 0, "00:05.0")]),
    ("did you mean, in detect", None, ["detect", "--machin", "x"], b"", 2,
     lambda o, e: 'detect: unknown option "--machin" (did you mean --machine?)' in e),
    ("did you mean, in phy", None, ["phy", "--slt", "6"], b"", 2,
     lambda o, e: 'phy: unknown option "--slt" (did you mean --slot?)' in e),
    ("did you mean, in machine show", None, ["machine", "show", "--jsn"], b"", 2,
     lambda o, e: 'machine show: unknown option "--jsn" (did you mean --json?)' in e),
    ("did you mean, in machine check", None, ["machine", "check", "x.json", "--jsn"], b"", 2,
     lambda o, e: 'machine check: unknown option "--jsn" (did you mean --json?)' in e),
    ("did you mean, in eeprom inspect", None, ["eeprom", "inspect", "--hx", "x"], b"", 2,
     lambda o, e: 'eeprom inspect: unknown option "--hx" (did you mean --hex?)' in e),
    ("did you mean, in eeprom build", None, ["eeprom", "build", "x.json", "--ouput", "y"], b"",
     2, lambda o, e: 'eeprom build: unknown option "--ouput" (did you mean --output?)' in e),
    ("machine alone lists its subcommands", None, ["machine"], b"", 2,
     lambda o, e: re.search(r"machine: a subcommand is required: check, sample,? (or )?show", e)),
    ("eeprom alone lists its subcommands", None, ["eeprom"], b"", 2,
     lambda o, e: "eeprom: a subcommand is required: inspect, dump or build" in e),
    ("call --json says what the text says",
     {"pci": [adapter_function(adapter_eeprom=None)]},
     ["call", "GetPhy", "", "0", "5", "6", "4096", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: parsed(o).get("meaning") == "undetermined" and parsed(o).get("reason") ==
     "nothing on the EEPROM bus acknowledged the select byte" and parsed(o).get("notes") == []),
    ("standard input named so in JSON", None, ["machine", "show", "--machine", "-", "--json"],
     "sample", 0, lambda o, e: parsed(o).get("machine") == "standard input"),
    ("standard input named so in errors", None, ["eeprom", "build", "-", "-o", "{t}/x.bin"],
     b"{", 2, lambda o, e: e.startswith("velmar3: standard input: not JSON")),
    ("standard input named so in eeprom inspect --json", None, ["eeprom", "inspect", "-",
                                                                "--json"],
     bytes(256), 1, lambda o, e: parsed(o).get("image") == "standard input"),
    ("the functions the scan passed over, and why", PASSED_OVER,
     ["detect", "--machine", "{m}", "--json"], b"", 0,
     lambda o, e: passed_over(o) == {
         "00:07.0": ["I/O decoding is off (command register 0x0000)"],
         "00:08.0": ["it has no I/O base address register"],
         "00:09.0": ["not a model of the table"],
         "00:0a.1": ["the scan left device 0a at function 0, where no function answers"],
         "00:0b.0": ["listed, but its I/O range 0x1000-0x100F overlaps 00:06.0's "
                     "(0x1000-0x100F), which decodes those ports first: the library's accesses "
                     "for it reach 00:06.0"],
         "20:06.0": ["bus 20 lies beyond the buses the scan reaches (00-1f): no request was "
                     "made for it"]}),
    ("the functions the scan passed over, in text", PASSED_OVER,
     ["detect", "--machine", "{m}"], b"", 0,
     lambda o, e: "\nPassed over by the scan: 6 functions\n  SLOT     ID" + " " * 23 +
     "WHY\n  00:07.0  1e5a:c210 Velmar-3 C210  I/O decoding is off (command register "
     "0x0000)\n" in o),
]


# The exit status of each kind of outcome, as docs/command.md lists them: kind, args (as
# above), stdin, exit status.  A failure leaves nothing on standard output and one line on
# standard error.
EXIT_STATUSES = [
    ("done", ["machine", "sample"], b"", 0),
    ("a negative answer: a bad image", ["eeprom", "inspect", "-"], bytes(256), 1),
    ("a negative answer: no PHY answers", ["phy", "-s", "00:06.0", "--machine", "{m}"], b"", 1),
    ("a failed write: --vcd", ["detect", "--machine", "{m}", "--vcd", "{t}"], b"", 1),
    ("a failed write: -o", ["eeprom", "build", "-", "-o", "{t}"], b'{"items": []}', 1),
    ("bad input: an unknown option", ["detect", "--bogus"], b"", 2),
    ("bad input: a missing file", ["detect", "--machine", "{t}/none.json"], b"", 2),
    ("bad input: a malformed file", ["machine", "check", "-"], b"{", 2),
    ("bad input: an empty --vcd", ["detect", "--vcd", ""], b"", 2),
]


class Runner:
    def __init__(self, options, temp):
        self.options, self.temp, self.failures, self.count = options, temp, [], 0

    def path(self, name, content):
        p = os.path.join(self.temp, name)
        mode = "wb" if isinstance(content, bytes) else "w"
        with open(p, mode) as f:
            f.write(content if isinstance(content, (str, bytes)) else json.dumps(content,
                                                                                  indent=1))
        return p

    def run(self, args, stdin=b"", stdout=subprocess.PIPE, limit=None, cwd=ROOT):
        argv = ([self.options.wine] if self.options.wine else []) + [self.options.command] + args
        pre = None
        if limit and not self.options.no_memory_limit:
            def pre():
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        done = subprocess.run(argv, input=stdin, stdout=stdout, stderr=subprocess.PIPE,
                              timeout=120, preexec_fn=pre, cwd=cwd)
        out = done.stdout.decode("utf-8", "replace") if done.stdout is not None else ""
        return done.returncode, out, done.stderr.decode("utf-8", "replace")

    def expect(self, name, condition, detail):
        self.count += 1
        if not condition:
            self.failures.append("%s: %s" % (name, detail))
            # The mutation check asks only whether some case fails.
            if os.environ.get("VELMAR3_TESTS_FAIL_FAST"):
                print("FAIL %s" % self.failures[-1])
                sys.exit(1)


def detect_cases(r):
    for name, machine, phy, meaning, reason in DETECT_CASES:
        m = r.path("detect.json", machine)
        status, out, err = r.run(["detect", "--machine", m, "--json"])
        got = json.loads(out)["adapters"][0] if status == 0 else {}
        r.expect("detect/" + name, status == 0 and got.get("phy") == phy and
                 got.get("meaning") == meaning and
                 (got.get("reason") is None if reason is None else
                  reason in (got.get("reason") or "")),
                 "expected %s %s %s, got %s %s" % (phy, meaning, reason, status,
                                                   json.dumps(got)[:400] + err))
        status, text, err = r.run(["detect", "--machine", m])
        # The adapters table comes first, the card listing after it.
        row = [l for l in text.splitlines() if l.startswith("  00:06.0  6 ")]
        r.expect("detect/%s (text)" % name, len(row) == 1 and meaning in row[0] and
                 (reason is None or reason in row[0]), "row %s" % row)
    for name, machine, slot, reason in CALL_CASES:
        m = r.path("call.json", machine)
        bus_type, slot, bus = (slot + (0,))[:3] if isinstance(slot, tuple) else (5, slot, 0)
        status, text, err = r.run(["call", "GetPhy", "", str(bus), str(bus_type), str(slot),
                                   "4096", "--machine", m])
        r.expect("call/" + name, status == 0 and "  text     99" in text and
                 "  reason   " + reason in text, text + err)


def what_happened(r, sample_text):
    no_phy = r.path("no-phy.json", {"pci": [adapter_function(adapter_phys=[])]})
    for name, machine, args, stdin, want, check in WHAT_HAPPENED:
        m = r.path("happened.json", machine) if machine is not None else ""
        argv = [a.replace("{m}", m).replace("{t}", r.temp) for a in args]
        status, out, err = r.run(argv, sample_text if stdin == "sample" else stdin, cwd=r.temp)
        try:
            ok = status == want and bool(check(out, err))
        except (KeyError, IndexError, TypeError, AttributeError):
            ok = False
        r.expect("what happened/" + name, ok,
                 "exit %d, stdout %r, stderr %r" % (status, out[-600:], err[:300]))
    for kind, args, stdin, want in EXIT_STATUSES:
        argv = [a.replace("{m}", no_phy).replace("{t}", r.temp) for a in args]
        status, out, err = r.run(argv, stdin, cwd=r.temp)
        failure = want != 0 and "negative" not in kind
        r.expect("exit status/" + kind, status == want and
                 (not failure or (out == "" and len(err.splitlines()) == 1)),
                 "exit %d, stdout %r, stderr %r" % (status, out[:300], err[:300]))


def short_records(r):
    for name, eeprom, good, said in SHORT_RECORD_CASES:
        m = r.path("short.json", {"pci": [adapter_function(adapter_eeprom=eeprom)]})
        status, text, err = r.run(["eeprom", "inspect", "--machine", m, "-s", "00:06.0"])
        r.expect("eeprom inspect/" + name, status == (0 if good else 1) and said in text and
                 ("Verdict: bad" in text) != good, "exit %d, %s%s" % (status, text, err))
        status, out, err = r.run(["call", "GetPhy", "", "0", "5", "6", "4096", "--machine", m,
                                  "--json"])
        r.expect("call GetPhy/" + name, status == 0 and
                 json.loads(out)["text"] == ("1" if good else "99"), out + err)


def machine_checks(r):
    for name, pci, warnings in CHECK_CASES:
        m = r.path("check.json", {"pci": pci})
        status, out, err = r.run(["machine", "check", m, "--json"])
        got = [w["warning"] for w in json.loads(out)["warnings"]] if status == 0 else None
        r.expect("machine check/" + name, got == warnings, "got %s%s" % (got, err))


def twenty_adapters(r):
    pci = [adapter_function(device=d, bars=[{"io": hex(0x1000 + 0x10 * d), "size": 16}],
                            device_id="0xC210") for d in range(20)]
    m = r.path("twenty.json", {"pci": pci})
    status, out, err = r.run(["detect", "--machine", m, "--json"])
    j = json.loads(out)
    listed = sum(1 for a in j["adapters"] if a["bus_type"] == 5)
    r.expect("twenty adapters", j["cards"]["count"] == 20 and listed == 17 and
             j["left_out"] == 3, "listed %d, left_out %s" % (listed, j.get("left_out")))
    status, text, err = r.run(["detect", "--machine", m])
    r.expect("twenty adapters (text)",
             "  3 adapters of the card listing are left out of the list text (it is full: it "
             "holds at most 1023 characters)" in text, text)


def conventions(r, sample_text):
    three = os.path.join(ROOT, "examples", "machines", "three-adapters.json")
    rc = open(os.path.join(ROOT, "res", "velmar3.rc")).read()
    file_version = ".".join(re.search(r"^FILEVERSION (\d+), (\d+), (\d+), (\d+)", rc,
                                      re.M).groups())
    # args, stdin, exit status, standard output holds, standard error holds
    cases = [
        (["call", "GetPhy", "", "0", "5", "6", "4128", "--machin", three], b"", 2, "",
         'unknown option "--machin" (did you mean --machine?)'),
        (["call", "GetPhy", "", "0", "5", "6", "4128", "--jsn"], b"", 2, "",
         'unknown option "--jsn" (did you mean --json?)'),
        (["call", "FindAdapter", three], b"", 0, "Machine: built-in sample\n",
         "goes to the export as an argument string and the machine is the built-in sample"),
        (["call", "GetPhy", "--machine", three, "--", "--x", "0", "5", "6", "4128"], b"", 0,
         'Velmar3GetPhy("--x", "0", "5", "6", "4128")', ""),
        (["call", "GetPhy", "", "-5", "5", "6", "--machine", three], b"", 0,
         'Velmar3GetPhy("", "-5", "5", "6")', ""),
        (["call", "FindPciCards", "--machine", three, "--json"], b"", 0,
         '"machine":"%s"' % three.replace("\\", "\\\\"), ""),
        (["detect", "--machine", three], b"", 0, "Machine: %s\n" % three, ""),
        (["detect", "--machine", "-", "--json"], sample_text, 0, '"machine":"standard input"',
         ""),
        (["machine", "check", "-"], sample_text, 0, "ok: standard input: 9 PCI functions", ""),
        (["call", "GetPhyPairs2", "1", "--json"], b"", 2, "",
         '{"error":"call GetPhyPairs2: takes exactly nine arguments'),
        (["detect", "--json", "--bogus"], b"", 2, "", '"exit_status":2}'),
        (["detetc"], b"", 2, "", 'unknown subcommand "detetc" (did you mean detect?)'),
        (["eeprom", "inpsect", "x"], b"", 2, "", "(did you mean eeprom inspect?)"),
        (["--json", "detetc"], b"", 2, "",
         '{"error":"unknown subcommand \\"detetc\\" (did you mean detect?)'),
        (["--version"], b"", 0, "velmar3.dll file version %s\n" % file_version, ""),
        (["call", "--help"], b"", 0, "goes after --", ""),
        (["detect", "--help"], b"", 0, "MEANING", ""),
        (["eeprom", "inspect", "--help"], b"", 0, "1 either is bad", ""),
    ]
    for args, stdin, want, out_has, err_has in cases:
        status, out, err = r.run(args, stdin)
        r.expect(" ".join(args), status == want and out_has in out and err_has in err and
                 (want == 0 or (out == "" and len(err.splitlines()) == 1)),
                 "exit %d, stdout %r, stderr %r" % (status, out[:300], err[:300]))
    for args, absent in ((["call", "--help"], "MEANING"), (["detect", "--help"], "after --")):
        status, out, err = r.run(args)
        r.expect(" ".join(args) + " (notes of its own only)", absent not in out, out)


def views(r):
    three = os.path.join(ROOT, "examples", "machines", "three-adapters.json")
    bad = adapter_function(adapter_eeprom=eeprom_with(((0, "config_area", 1, "checksum"),
                                                       "0x1234")))
    def silent_after(device, reads):
        return adapter_function(device=device, bars=[{"io": hex(0x1000 + 0x10 * device),
                                                      "size": 16}],
                                adapter_phys=[{"address": 1, "id": "0x40005013",
                                               "status": "0x7809", "control": "0x1000",
                                               "silent_after_reads": reads}])
    m = r.path("views.json", {"pci": [
        adapter_function(), dict(bad, device=7, bars=[{"io": "0x1010", "size": 16}]),
        adapter_function(device=8, adapter_phys=[], bars=[{"io": "0x1020", "size": 16}]),
        # The status register is read twice before the others, as mii-tool reads it.
        silent_after(9, 2), silent_after(10, 4)]})
    image = r.path("image.bin", bytes(range(256)))
    cases = [
        (["machine", "show", "--machine", three, "-s", "2:"], 0,
         lambda o: o.splitlines()[1:] == ["02:00.0 Non-VGA unclassified device: Velmar-3 C240"]),
        (["machine", "show", "--machine", three, "-d", ":b110"], 0,
         lambda o: o.splitlines()[1:] == ["00:06.0 Non-VGA unclassified device: Velmar-3 B110"]),
        (["machine", "show", "--machine", three, "-vv", "-s", "6"], 0,
         lambda o: "\tRegion 0: I/O ports at 1020 [size=16]" in o.splitlines()),
        (["machine", "show", "--machine", three, "-tv"], 0,
         lambda o: "-[0000:00]-+-04.0-[02-03]----00.0  Velmar-3 C240" in o.splitlines()),
        (["phy", "--machine", m, "-s", "00:06.0"], 0,
         lambda o: "PHY at address 1: no link" in o and "identifier 0x40005013" in o),
        (["phy", "--machine", m, "-s", "00:08.0"], 1,
         lambda o: "0 PHYs answer at management addresses 0-31" in o),
        (["phy", "--machine", m, "-s", "00:06.0", "--json"], 0,
         lambda o: [p["address"] for p in json.loads(o)["phys"]] == [1]),
        # Reads the PHY no longer answers are no register values.
        (["phy", "--machine", m, "-s", "00:09.0"], 1,
         lambda o: "1 PHY answers at management addresses 0-31" in o and
         "  product info:  no answer to the identifier read of registers 2 and 3\n" in o and
         "  basic mode:    no answer to the control read (register 0)\n" in o and
         "  basic status:  no link (status 0x7809)\n" in o and
         "  unanswered:    registers 0, 2, 3, 4 and 5 (the status read was answered)\n" in o),
        (["phy", "--machine", m, "-s", "00:09.0", "--json"], 1,
         lambda o: json.loads(o)["phys"] == [{"address": 1, "id": None, "control": None,
                                              "status": 0x7809, "status_first_read": 0x7809,
                                              "advertise": None, "partner": None,
                                              "link": False, "latched": [], "negotiated": None,
                                              "speed": None, "duplex": None}]),
        (["phy", "--machine", m, "-s", "00:0a.0"], 1,
         lambda o: "  product info:  no answer to the identifier read of register 3\n" in o and
         "  basic mode:    autonegotiation enabled (control 0x1000)\n" in o and
         "  unanswered:    registers 3, 4 and 5 (the status read was answered)\n" in o),
        (["phy", "--machine", m, "-s", "00:0a.0", "--json"], 1,
         lambda o: json.loads(o)["phys"][0]["control"] == 0x1000 and
         json.loads(o)["phys"][0]["id"] is None),
        (["eeprom", "inspect", "--machine", m, "-s", "00:06.0"], 0,
         lambda o: "Node address: 02:a0:c9:00:06:01" in o),
        (["eeprom", "inspect", "--machine", m, "-s", "00:07.0"], 1,
         lambda o: "stored 0x1234" in o and "Verdict: bad (checksum)" in o),
        (["eeprom", "inspect", "--hex", image], 1,
         lambda o: o.splitlines()[0].startswith("     0  1  2  3") and
         o.splitlines()[3] == "20: " + " ".join("%02x" % b for b in range(32, 48)) +
         "     !\"#$%&'()*+,-./"),
    ]
    for args, want, check in cases:
        status, out, err = r.run(args)
        r.expect(" ".join(args), status == want and check(out),
                 "exit %d, stdout %r, stderr %r" % (status, out[:600], err[:300]))


def phy_at(address, **keys):
    """A PHY of the 0x40005013 kind at a management address; keys as the machine file's."""
    p = {"address": address, "id": "0x40005013", "status": "0x7809", "control": "0x1000"}
    p.update(keys)
    return p


def hex_rows(image, first_row, last_row):
    """i2cdump's byte rows of a 256-byte image, as our dump must show them."""
    rows = []
    for row in range(first_row, last_row + 1, 16):
        data = image[row:row + 16]
        text = "".join("." if b in (0, 0xFF) else "?" if b < 32 or b >= 127 else chr(b)
                       for b in data)
        rows.append("%02x: " % row + "".join("%02x " % b for b in data) + "   " + text)
    return rows


# phy's first line and the advertisement it is read from: register 4, register 5, what
# the line says (mii-tool's order of media: 100baseT4 first, then 100baseTx-FD ...)
NEGOTIATION_CASES = [
    ("0x01e1", "0x41e1", "negotiated 100baseTx-FD, link ok"),
    ("0x01e1", "0x4061", "negotiated 10baseT-FD, link ok"),
    ("0x03e1", "0x4301", "negotiated 100baseT4, link ok"),
    ("0x05e1", "0x45e1", "negotiated 100baseTx-FD flow-control, link ok"),
    ("0x01e1", "0x0081", "no autonegotiation, 100baseTx-HD, link ok"),
    ("0x0061", "0x4181", "autonegotiation failed, link ok"),
]


def adapter_views(r):
    """eeprom dump, eeprom inspect over the bus, phy as mii-tool shows a PHY, and the EISA
    form of -s: every answer read over the simulated bus, never from the machine file."""
    def function(device, **changes):
        changes.setdefault("bars", [{"io": hex(0x1000 + 0x10 * device), "size": 16}])
        return adapter_function(device=device, **changes)
    negotiated = [function(0x10 + i, adapter_phys=[phy_at(1, status="0x782d", advertise=a,
                                                          link_partner=lp)])
                  for i, (a, lp, _) in enumerate(NEGOTIATION_CASES)]
    m = r.path("adapters.json", {"pci": [
        function(6),
        function(7, adapter_eeprom_silent_after=7),
        function(8, command="0x0000"),
        function(9, adapter_mgmt_data_idle=0),
        function(10, adapter_phys=[phy_at(1, no_turnaround=True)]),
        function(11, adapter_phys=[phy_at(1, status="0x782d", latched=["link_loss"],
                                          advertise="0x01e1", link_partner="0x41e1")]),
        function(12, adapter_phys=[phy_at(2, control="0x2100"), phy_at(5)]),
        function(13, adapter_revision="0x10", adapter_phys=[phy_at(31)]),
        function(14, bars=[{"io": "0x10e4", "size": 4}]),
        function(15, adapter_eeprom_silent_after=9),
    ] + negotiated, "eisa": [{"bus": 0, "slot": 3, "adapter": {
        "revision": "0x23", "eeprom": copy.deepcopy(GOOD_EEPROM),
        "phys": [phy_at(4, status="0x782d", advertise="0x01e1", link_partner="0x41e1")]}}]})
    desc = r.path("description.txt", GOOD_EEPROM)  # a description not named .json
    image_json = r.path("bytes.json", bytes(range(256)))  # an image named .json
    built = os.path.join(r.temp, "built.bin")
    status, _, err = r.run(["eeprom", "build", desc, "-o", built])
    image = open(built, "rb").read() if status == 0 else b""
    r.expect("eeprom build of the views' EEPROM", status == 0 and len(image) == 256, err)
    header = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef"
    lines = lambda o: o.splitlines()
    js = lambda o: json.loads(o)
    # args, standard input, exit status, what the output must show
    cases = [
        # A description is told by its content, wherever it comes from.
        (["eeprom", "inspect", "-"], json.dumps(GOOD_EEPROM).encode(), 0,
         lambda o: "Node address: 02:a0:c9:00:06:01" in o and "Verdict" not in o),
        (["eeprom", "inspect", "-"], b"\r\n\t " + json.dumps(GOOD_EEPROM).encode(), 0,
         lambda o: "Node address: 02:a0:c9:00:06:01" in o),
        (["eeprom", "inspect", desc], b"", 0, lambda o: "Node address: 02:a0:c9:00:06:01" in o),
        (["eeprom", "inspect", "--hex", image_json], b"", 1,
         lambda o: lines(o)[1].startswith("00: 00 01 02 03")),
        # -s alone: the built-in sample, as every other subcommand.
        (["eeprom", "inspect", "-s", "00:06.0"], b"", 0,
         lambda o: lines(o)[:2] == ["Machine: built-in sample",
                                    "EEPROM of 00:06.0 1e5a:b110 Velmar-3 B110, I/O 0x1300, "
                                    "read over the bus: all 256 bytes read"]),
        # What the bus gave, not the machine file's bytes.
        (["eeprom", "inspect", "--machine", m, "-s", "00:07.0"], b"", 1,
         lambda o: "read over the bus: 254 of 256 bytes could not be read" in o and
         "  0x02: the EEPROM did not acknowledge the word address\n" in o and
         "  0x03-0xFF: the EEPROM did not acknowledge the select byte 0xA0\n" in o and
         lines(o)[-1] == "Verdict: bad (254 bytes could not be read over the bus)"),
        (["eeprom", "inspect", "--machine", m, "-s", "00:07.0", "--json"], b"", 1,
         lambda o: js(o)["read_over_bus"] and not js(o)["good"] and
         js(o)["unread"] == [
             {"first": 2, "last": 2, "reason": "the EEPROM did not acknowledge the word address"},
             {"first": 3, "last": 255,
              "reason": "the EEPROM did not acknowledge the select byte 0xA0"}] and
         js(o)["hex"].startswith("d10900000000")),
        (["eeprom", "inspect", "--machine", m, "-s", "00:08.0"], b"", 1,
         "00:08.0: I/O decoding is off (command register 0x0000): the adapter cannot be reached"),
        # eeprom dump: i2cdump's layout, XX where the bus failed.
        (["eeprom", "dump", "--machine", m, "-s", "00:06.0"], b"", 0,
         lambda o: lines(o)[1] == "00:06.0 1e5a:b110 Velmar-3 B110, I/O 0x1060: EEPROM "
         "registers 0x00-0xFF read over the bus, byte by byte" and lines(o)[2] == header and
         lines(o)[3:] == hex_rows(image, 0, 0xF0)),
        (["eeprom", "dump", "--machine", m, "-s", "00:07.0", "-r", "0-0x1f"], b"", 1,
         lambda o: lines(o)[2:] == [
             header,
             "00: d1 09 XX XX XX XX XX XX XX XX XX XX XX XX XX XX    ??XXXXXXXXXXXXXX",
             "10: XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX    XXXXXXXXXXXXXXXX",
             "Not read (XX):",
             "  0x02: the EEPROM did not acknowledge the word address",
             "  0x03-0x1F: the EEPROM did not acknowledge the select byte 0xA0"]),
        (["eeprom", "dump", "--machine", m, "-s", "00:06.0", "-r", "0x7e-0x81"], b"", 0,
         lambda o: lines(o)[2:] == [
             header,
             "70: " + " " * 42 + "ff ff    " + " " * 14 + "..",
             "80: %02x %02x " % (image[0x80], image[0x81]) + " " * 42 + "   ??" + " " * 14]),
        (["eeprom", "dump", "--machine", m, "-s", "00:06.0", "-r", "0x80-0x87", "w"], b"", 0,
         lambda o: lines(o)[2:] == ["     0,8  1,9  2,a  3,b  4,c  5,d  6,e  7,f",
                                    "80: " + "".join("%04x " % (image[i] | image[i + 1] << 8)
                                                     for i in range(0x80, 0x88))]),
        (["eeprom", "dump", "--machine", m, "-s", "00:07.0", "w", "-r", "0-3", "--json"], b"", 1,
         lambda o: js(o)["values"] == [0x09D1, None, None, None] and not js(o)["complete"] and
         js(o)["location"] == "00:07.0" and js(o)["slot"] == 7),
        # The word at 0x01: its first byte read, the next one refused.
        (["eeprom", "dump", "--machine", m, "-s", "00:0f.0", "w", "-r", "0-1", "--json"], b"", 1,
         lambda o: js(o)["values"] == [0x09D1, None] and js(o)["unread"] == [
             {"first": 1, "last": 1,
              "reason": "the EEPROM did not acknowledge the select byte 0xA0"}]),
        (["eeprom", "dump", "--machine", m, "-s", "00:08.0"], b"", 1,
         "00:08.0: I/O decoding is off (command register 0x0000): the adapter cannot be reached"),
        (["eeprom", "dump", "--machine", m, "-s", "00:06.0", "-r", "0x20-0x10"], b"", 2,
         'eeprom dump -r: "0x20-0x10" is not FIRST-LAST'),
        (["eeprom", "dump", "--machine", m, "-s", "00:06.0", "x"], b"", 2,
         'eeprom dump: mode "x" is none of b (byte, the default) and w (word)'),
        # The I/O base as the library finds it: low four bits of the register cleared.
        (["eeprom", "dump", "--machine", m, "-s", "00:0e.0", "-r", "0-0"], b"", 1,
         lambda o: "I/O 0x10E0:" in o and "XX" in o),
        # A line stuck low is no PHY, let alone 32.
        (["phy", "--machine", m, "-s", "00:09.0"], b"", 1,
         lambda o: "0 PHYs answer at management addresses 0-31" in o and
         "reads 0 with nothing driving it (stuck low)" in o),
        (["phy", "--machine", m, "-s", "00:09.0", "--json"], b"", 1,
         lambda o: js(o)["phys"] == [] and js(o)["mgmt_data_stuck_low"] and
         js(o)["phy_address"] is None),
        (["phy", "--machine", m, "-s", "00:0a.0"], b"", 1,
         lambda o: "0 PHYs answer" in o and "At management address 1, a PHY drove the data "
         "line during the data bits of the status read but not the turnaround before them" in o),
        (["phy", "--machine", m, "-s", "00:0a.0", "--json"], b"", 1,
         lambda o: js(o)["no_turnaround"] == [1] and js(o)["phys"] == []),
        # The latching link read as mii-tool reads it; the three lines from registers 4, 5.
        (["phy", "--machine", m, "-s", "00:0b.0"], b"", 0,
         lambda o: "PHY at address 1: negotiated 100baseTx-FD, link ok" in o and
         "  basic status:  autonegotiation complete, link ok (status 0x782D)\n" in o and
         "  advertising:   100baseTx-FD 100baseTx-HD 10baseT-FD 10baseT-HD (register 4 "
         "0x01E1)\n" in o and
         "  link partner:  100baseTx-FD 100baseTx-HD 10baseT-FD 10baseT-HD (register 5 "
         "0x41E1)\n" in o and
         "  latched:       the first status read (0x7829) held a link failure since the last "
         "read\n" in o),
        (["phy", "--machine", m, "-s", "00:0b.0", "--json"], b"", 0,
         lambda o: js(o)["phys"][0]["status_first_read"] == 0x7829 and
         js(o)["phys"][0]["status"] == 0x782D and js(o)["phys"][0]["latched"] == ["link_loss"] and
         (js(o)["speed"], js(o)["duplex"], js(o)["phy_address"], js(o)["link"]) ==
         (100, "full", 1, True) and (js(o)["location"], js(o)["slot"]) == ("00:0b.0", 11)),
        (["phy", "--machine", m, "-s", "00:0b.0", "-vv"], b"", 0,
         lambda o: lines(o)[-5:] == ["  registers for MII PHY 1: ",
                                     "    1000 782d 4000 5013 01e1 41e1 0000 0000",
                                     "    0000 0000 0000 0000 0000 0000 0000 0000",
                                     "    0000 0000 0000 0000 0000 0000 0000 0000",
                                     "    0000 0000 0000 0000 0000 0000 0000 0000"]),
        # The mark: the first address of the library's scan that answers.
        (["phy", "--machine", m, "-s", "00:0c.0"], b"", 0,
         lambda o: "PHY at address 2: 100 Mbit, full duplex, no link (the library's pick: the "
         "first to answer its scan of 0-31)\n" in o and "PHY at address 5: no link\n" in o),
        (["phy", "--machine", m, "-s", "00:0c.0", "-p", "5"], b"", 0,
         lambda o: "1 PHY answers at management address 5\n" in o and "address 2" not in o and
         "pick" not in o),
        (["phy", "--machine", m, "-s", "00:0c.0", "--json"], b"", 0,
         lambda o: (js(o)["phy_address"], js(o)["speed"], js(o)["duplex"]) == (2, 100, "full")),
        (["phy", "--machine", m, "-s", "00:0d.0"], b"", 0,
         lambda o: "PHY at address 31: no link\n" in o and
         "The library scans addresses 0-30 and takes none of these.\n" in o),
        (["phy", "--machine", m, "-s", "00:0c.0", "-p", "32"], b"", 2,
         "phy -p: 32 is no management address (0-31)"),
        # EISA adapters, addressed by eisa:BUS:SLOT.
        (["phy", "--machine", m, "-s", "eisa:0:3"], b"", 0,
         lambda o: lines(o)[1] == "eisa:0:3 Velmar-3 EISA adapter, I/O 0x3000: 1 PHY answers at "
         "management addresses 0-31" and "PHY at address 4: negotiated 100baseTx-FD" in o),
        (["phy", "--machine", m, "-s", "eisa:0:3", "--json"], b"", 0,
         lambda o: (js(o)["location"], js(o)["bus_type"], js(o)["slot"], js(o)["io_base"]) ==
         ("eisa:0:3", 2, 3, 0x3000)),
        (["eeprom", "dump", "--machine", m, "-s", "eisa:0:3"], b"", 0,
         lambda o: lines(o)[3:] == hex_rows(image, 0, 0xF0)),
        (["eeprom", "inspect", "--machine", m, "-s", "eisa:0:3"], b"", 0,
         lambda o: "EEPROM of eisa:0:3 Velmar-3 EISA adapter, I/O 0x3000, read over the bus: "
         "all 256 bytes read" in o and "Node address: 02:a0:c9:00:06:01" in o),
        (["machine", "show", "--machine", m, "--json"], b"", 0,
         lambda o: [(e["location"], e["bus"], e["slot"], e["io_base"]) for e in js(o)["eisa"]] ==
         [("eisa:0:3", 0, 3, 0x3000)]),
        (["machine", "show", "--machine", m], b"", 0,
         lambda o: lines(o)[-1] == "eisa:0:3 Velmar-3 EISA adapter"),
        (["phy", "--machine", m, "-s", "eisa:0:4"], b"", 2,
         "phy -s eisa:0:4: the machine has no EISA adapter in slot 4 of EISA bus 0"),
        (["eeprom", "dump", "--machine", m, "-s", "eisa:0:16"], b"", 2,
         'eeprom dump -s: "eisa:0:16" is not eisa:BUS:SLOT'),
    ]
    for number, (mii, partner, line) in enumerate(NEGOTIATION_CASES):
        cases.append((["phy", "--machine", m, "-s", "00:%02x.0" % (0x10 + number)], b"", 0,
                      lambda o, line=line: "PHY at address 1: " + line + " (" in o))
    def holds(check, out):
        try:
            return check(out)
        except (ValueError, KeyError, IndexError, TypeError):  # not the JSON or lines meant
            return False
    # A check that is text: nothing on standard output, and that one line on standard error.
    for args, stdin, want, check in cases:
        status, out, err = r.run(args, stdin)
        shown = (out == "" and len(err.splitlines()) == 1 and check in err
                 if isinstance(check, str) else holds(check, out))
        r.expect(" ".join(args), status == want and shown,
                 "exit %d, stdout %r, stderr %r" % (status, out[:700], err[:300]))


def imports(r):
    """machine import: what it refuses, and our own dump taken back byte for byte."""
    three = os.path.join(ROOT, "examples", "machines", "three-adapters.json")
    status, dump, err = r.run(["machine", "show", "-xxx", "--machine", three])
    status, listing, err = r.run(["machine", "show", "-vv", "--machine", three])
    d, l = r.path("three.xxx", dump), r.path("three.vv", listing)
    rows = [line for line in dump.splitlines() if re.match(r"^[0-9a-f]{2}: ", line)]
    out = os.path.join(r.temp, "imported.json")
    status, text, err = r.run(["machine", "import", d, "-vv", l, "-o", out])
    status2, again, err2 = r.run(["machine", "show", "-xxx", "--machine", out])
    r.expect("machine import (our own dump)", status == 0 and status2 == 0 and
             text == out + ": 4 PCI functions from " + d + "\n" and
             [line for line in again.splitlines() if re.match(r"^[0-9a-f]{2}: ", line)] == rows,
             "exit %d, %r %r" % (status, text, err + err2))
    lines = dump.splitlines()
    one = "\n".join(lines[1:18]) + "\n"  # 00:04.0, the bridge, with its I/O register
    # dump, listing, exit status, standard error holds
    cases = [
        (one, None, 2, "00:04.0 BAR 0 (I/O ports at 0x2000) is a register whose size the dump "
         "does not hold: run lspci -vv on that machine and pass what it prints with -vv LISTING"),
        (one, "00:05.0 x\n\tRegion 0: I/O ports at 1000 [size=16]\n", 2,
         "does not list 00:04.0 (give lspci -vv of the same machine)"),
        (one, "00:04.0 x\n\tRegion 0: Memory at 2000 [size=256]\n", 2,
         "lists Region 0 as memory (give lspci -vv of the same machine)"),
        (one, "00:04.0 x\n\tRegion 0: I/O ports at 2000\n", 2, "gives no [size=] for Region 0"),
        (one, "00:04.0 x\n\tRegion 0: I/O ports at 2000 [size=3]\n", 2,
         "has the size 3, which no such register has"),
        (one.replace("10: 01 20", "10: 01 2"), None, 2, "case.xxx:3: \"10: 01 2 00"),
        ("Machine: none\n", None, 2, "no function in it: give what lspci -xxx printed"),
        ("0001:00:01.0 x\n", None, 2, "domain 0001: the machine has one PCI domain, 0000"),
        ("00:01.0 x\n00: 5a 1e 10 c2 01 00 00 00 00 00 00 00 00 00 00 00\n", None, 2,
         "00:01.0 lacks the first 64 bytes (lspci -x gives them; -xxx all 256)"),
    ]
    for number, (dump_text, listing_text, want, said) in enumerate(cases):
        args = ["machine", "import", r.path("case.xxx", dump_text)]
        if listing_text is not None:
            args += ["-vv", r.path("case.vv", listing_text)]
        status, text, err = r.run(args)
        r.expect("machine import case %d" % number, status == want and text == "" and
                 said in err and len(err.splitlines()) == 1,
                 "exit %d, stdout %r, stderr %r" % (status, text[:200], err))
    status, text, err = r.run(["machine", "import", d, "-vv", l, "-o",
                               os.path.join(r.temp, "no-such-directory", "m.json")])
    r.expect("machine import -o unwritable", status == 1 and text == "" and
             "cannot be written" in err and len(err.splitlines()) == 1, err)


def detect_script_shows_build_errors(r):
    """scripts/detect.sh in a tree whose build fails: the compiler's error on standard error."""
    tree = os.path.join(r.temp, "broken-tree")
    os.makedirs(os.path.join(tree, "scripts"))
    with open(os.path.join(ROOT, "scripts", "detect.sh")) as f:
        r.path(os.path.join(tree, "scripts", "detect.sh"), f.read())
    with open(os.path.join(ROOT, "CMakePresets.json")) as f:
        presets = json.load(f)
    native = [p for p in presets["configurePresets"] if p["name"] == "native"]
    r.path(os.path.join(tree, "CMakePresets.json"), {
        "version": presets["version"], "configurePresets": native,
        "buildPresets": [p for p in presets.get("buildPresets", []) if p["name"] == "native"]})
    r.path(os.path.join(tree, "CMakeLists.txt"),
           "cmake_minimum_required(VERSION 3.25)\nproject(broken CXX)\n"
           "add_executable(velmar3 broken.cpp)\n")
    r.path(os.path.join(tree, "broken.cpp"), "int main() { return no_such_name_here; }\n")
    done = subprocess.run(["bash", os.path.join(tree, "scripts", "detect.sh")],
                          capture_output=True, text=True, timeout=300)
    r.expect("scripts/detect.sh with a build that fails", done.returncode != 0 and
             "no_such_name_here" in done.stderr and done.stdout == "",
             "exit %d, stdout %r, stderr %r" % (done.returncode, done.stdout[-300:],
                                                done.stderr[-600:]))


def native_only(r, sample_text):
    """Write errors and a huge file: the operating system's side, natively."""
    with open("/dev/full", "wb") as full:
        for args in (["machine", "sample"], ["detect"], ["--help"], ["phy", "--help"]):
            status, out, err = r.run(args, stdout=full)
            r.expect(" ".join(args) + " > /dev/full", status == 1 and
                     err == "velmar3: standard output: writing failed: No space left on "
                     "device\n", "exit %d, stderr %r" % (status, err))
    desc = r.path("desc.json", GOOD_EEPROM)
    status, out, err = r.run(["eeprom", "build", desc, "-o", "/dev/full"])
    r.expect("eeprom build -o /dev/full", status == 1 and len(err.splitlines()) == 1 and
             "/dev/full: writing failed" in err, err)
    status, out, err = r.run(["eeprom", "build", desc, "-o", "-"])
    r.expect("eeprom build -o -", status == 0 and len(out.encode("latin-1", "replace")) >= 0,
             err)
    raw = subprocess.run([r.options.command, "eeprom", "build", desc, "-o", "-"],
                         capture_output=True).stdout
    status, out, err = r.run(["eeprom", "inspect", "-"], stdin=raw)
    r.expect("eeprom inspect -", len(raw) == 256 and status == 0 and
             "Node address: 02:a0:c9:00:06:01" in out, out + err)
    # --trace: each call's lines under the call that formatted them.
    three = os.path.join(ROOT, "examples", "machines", "three-adapters.json")
    status, out, err = r.run(["detect", "--machine", three, "--trace"])
    lines = out.splitlines()
    at = lines.index("  Velmar3FindPciCards()") if "  Velmar3FindPciCards()" in lines else -1
    r.expect("detect --trace (by call)", status == 0 and
             lines[lines.index("  Velmar3FindAdapter()") + 1].startswith("    V: ") and
             at > 0 and lines[at + 1] == '  Velmar3GetPhy("", "0", "5", "5", "4096")' and
             lines[at + 2] == "    Looking for \\Device\\KelVM31", "\n".join(lines[-60:]))
    detect_script_shows_build_errors(r)
    huge = os.path.join(r.temp, "huge.json")
    with open(huge, "wb") as f:
        f.truncate(3 << 30)
    huge_image = os.path.join(r.temp, "huge.bin")
    os.link(huge, huge_image)
    for args, text in ((["machine", "check", huge], "larger than 16777216 bytes"),
                       (["detect", "--machine", huge], "larger than 16777216 bytes"),
                       (["eeprom", "inspect", huge_image], "at most 256 bytes, the file has more")):
        status, out, err = r.run(args, limit=512 << 20)
        r.expect(" ".join(args[:2]) + " (3 GB)", status == 2 and out == "" and
                 len(err.splitlines()) == 1 and text in err, "exit %d, %r" % (status, err))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--command", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--no-memory-limit", action="store_true",
                        help="no address-space limit (AddressSanitizer reserves terabytes)")
    options = parser.parse_args()
    options.command = os.path.abspath(options.command)
    with open(os.path.join(ROOT, "tool", "sample_machine.json"), "rb") as f:
        sample_text = f.read()
    with tempfile.TemporaryDirectory(prefix="velmar3-cli-") as temp:
        r = Runner(options, temp)
        detect_cases(r)
        what_happened(r, sample_text)
        short_records(r)
        machine_checks(r)
        twenty_adapters(r)
        conventions(r, sample_text)
        views(r)
        adapter_views(r)
        imports(r)
        if not options.wine:
            native_only(r, sample_text)
    for f in r.failures:
        print("FAIL", f)
    print("%d checks, %d failures" % (r.count, len(r.failures)))
    return 1 if r.failures else 0


if __name__ == "__main__":
    sys.exit(main())
