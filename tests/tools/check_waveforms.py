#!/usr/bin/env python3
"""Runs the velmar3 command with --vcd on a table of machines and decodes every recording
with sigrok's own protocol decoders (i2c with eeprom24xx stacked on it, and mdio).  What
the decoders show is checked against the machine file: every EEPROM read carries the byte
the image holds at the offset read; every management read answered carries the PHY
register's contents, every unanswered one is a read no PHY could answer; the device fails
(a NACK, a missing turnaround) exactly where the machine makes it fail, and nowhere else.
The recording's own time base and sample markers are checked on the way.

  check_waveforms.py --command velmar3 --sigrok sigrok-cli TABLE.json
  check_waveforms.py --command velmar3.exe --wine wine-run.sh --same-as velmar3 TABLE.json
The second form runs the Windows command and requires the same bytes as the native one.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

from vcd_decoding import Failure, Vcd, check, count_in, sigrok

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLE_MACHINE = os.path.join(ROOT, "tool", "sample_machine.json")

EEPROM_ADDRESS = 0x50  # select byte 0xA0/0xA1 as a 7-bit address
SAMPLES_PER_BYTE_READ = 11  # three acknowledges and eight data bits
SAMPLES_PER_ANSWERED_FRAME = 17  # the turnaround bit and sixteen data bits
SAMPLES_PER_UNANSWERED_FRAME = 1  # the turnaround bit only
EEPROM_OUTPUT_DELAY = 8  # the machine file's default eeprom_output_delay
STOP_WARNING = "Warning: STOP expected (not RESTART)"
NO_REPLY_WARNING = "Warning: No reply from slave!"


# ---- the machine -----------------------------------------------------------------------

def number(value):
    return int(value, 0) if isinstance(value, str) else int(value)


def adapters(machine):
    """Scope name -> adapter description, as the recorder names the slots."""
    out = {}
    for f in machine.get("pci", []):
        if "adapter" in f:
            name = "pci_%02x_%02x_%x" % (f["bus"], f["device"], f["function"])
            out[name] = f["adapter"]
    for e in machine.get("eisa", []):
        name = "eisa_%d" % e["slot"] if e["bus"] == 0 else "eisa_%d_%d" % (e["bus"], e["slot"])
        out[name] = e["adapter"]
    return out


def image_of(args, adapter, workdir):
    """The 256 bytes the machine's EEPROM holds, built by the command itself; None: none."""
    eeprom = adapter.get("eeprom")
    if eeprom is None:
        return None
    if isinstance(eeprom, str):
        data = bytes.fromhex(eeprom)
        return data + b"\xff" * (256 - len(data))
    description = os.path.join(workdir, "image.json")
    image = os.path.join(workdir, "image.bin")
    with open(description, "w") as f:
        json.dump(eeprom, f)
    subprocess.run([args.command, "eeprom", "build", description, "-o", image], check=True,
                   capture_output=True)
    with open(image, "rb") as f:
        return f.read()


# ---- the EEPROM bus --------------------------------------------------------------------

def i2c_transfers(annotations):
    """Start-delimited transfers: address (read?, value, acked), bytes [(value, acked)], the
    last acknowledge clock, whether a stop ends it and whether it began as a repeated start."""
    transfers = []
    for ss, es, text in annotations:
        if text in ("Start", "Start repeat"):
            transfers.append({"start": ss, "end": es, "address": None, "bytes": [], "stop": False,
                              "repeat": text == "Start repeat", "ack_at": None})
            continue
        check(transfers, "i2c: %r before any start" % text)
        t = transfers[-1]
        check(not t["stop"], "i2c: %r after a stop" % text)
        m = re.match(r"(Address|Data) (read|write): ([0-9A-F]{2})$", text)
        if m:
            if m.group(1) == "Address":
                check(t["address"] is None, "i2c: two addresses in one transfer")
                t["address"] = [m.group(2) == "read", int(m.group(3), 16), None]
            else:
                t["bytes"].append([int(m.group(3), 16), None])
        elif text in ("ACK", "NACK"):
            target = t["bytes"][-1] if t["bytes"] else t["address"]
            check(target is not None and target[-1] is None, "i2c: acknowledge of nothing")
            target[-1] = text == "ACK"
            t["end"], t["ack_at"] = es, ss
        elif text == "Stop":
            t["stop"] = True
        elif text not in ("Read", "Write"):
            raise Failure("i2c: %s" % text)
    return transfers


def stop_expected(vcd, scope, transfer, delay, ticks):
    """Whether the wire carries a stop and a start between the offset and the read select.
    The station takes the data line back after the offset's acknowledge clock with the level
    it reads there; the acknowledge stays on the line until `delay` accesses after the clock
    fell (0: at once).  Read then, it is a 0 that the station drives, and its start that
    follows raises the line with the clock high first: a stop.  None: either, because the
    read falls somewhere between the falling clock and the station taking the line."""
    if delay <= 1:
        return False  # released by the first access after the edge
    fall = next(t for t, v in vcd.changes[scope + "_eeprom_clock"]
                if not v and t > transfer["ack_at"])
    take = next(t for t, v in vcd.changes[scope + "_eeprom_data_by_station"] if v and t > fall)
    if fall // ticks + delay >= take // ticks:
        return True  # still on the line at every access before the station takes it
    return None


STEP_DUE, STEP_EEPROM = 0, 3  # units into an access: an output due then; the EEPROM's output


def check_eeprom_output(vcd, scope, adapter, ticks):
    """Every change of the EEPROM's output is on the wire when the machine puts it there: at
    a falling clock after the station's changes with no delay; else `delay` accesses to the
    adapter after the edge, before anything that access does, or before the next rising
    clock if that comes first.  A start or stop (the station moving data while the clock is
    high) releases the line at once.  Returns the number of changes."""
    delay = number(adapter.get("eeprom_output_delay", EEPROM_OUTPUT_DELAY))
    clock = vcd.changes[scope + "_eeprom_clock"]
    falls = [t for t, v in clock if not v and t > 0]
    rises = [t for t, v in clock if v and t > 0]
    changes = [t for t, v in vcd.changes[scope + "_eeprom_data_by_device"] if t > 0]
    for t in changes:
        if vcd.value_at(scope + "_eeprom_clock", t):
            check(not vcd.value_at(scope + "_eeprom_data_by_device", t) and t % ticks == STEP_EEPROM,
                  "%s: the EEPROM's output changes at %d with the clock high" % (scope, t))
            continue
        fall = max((f for f in falls if f <= t), default=None)
        check(fall is not None, "%s: the EEPROM drives the line before any clock" % scope)
        if delay == 0:
            expect = fall // ticks * ticks + STEP_EEPROM
        else:
            due = fall // ticks + delay
            rise = min((r for r in rises if r > fall), default=None)
            expect = (due * ticks + STEP_DUE if rise is None or due <= rise // ticks
                      else rise // ticks * ticks + STEP_EEPROM)
        check(t == expect, "%s: the EEPROM's output changes at %d, the machine puts it at %d" % (
            scope, t, expect))
    return len(changes)


def check_eeprom(args, vcd, path, scope, adapter, image, ticks):
    clock, data = scope + "_eeprom_clock", scope + "_eeprom_data"
    annotations = sigrok(
        args, path, "-P", "i2c:scl=%s:sda=%s,eeprom24xx" % (clock, data), "-A",
        "i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:"
        "data-write:warnings,eeprom24xx=warnings:random-read:seq-random-read:cur-addr-read:"
        "seq-cur-addr-read:byte-write:page-write")
    i2c = [a for a in annotations if not a[2].startswith(("Warning", "Random", "Seq", "Current",
                                                          "Byte write", "Page write"))]
    eeprom = [a for a in annotations if a not in i2c]
    transfers = i2c_transfers(i2c)
    samples = vcd.rises(scope + "_sample")

    silent_after = number(adapter.get("eeprom_silent_after", 0))
    delay = number(adapter.get("eeprom_output_delay", EEPROM_OUTPUT_DELAY))
    acks = 0  # acknowledges the device has given so far

    def device_acks():
        return image is not None and (silent_after == 0 or acks < silent_after)

    reads, refused, i = [], 0, 0
    while i < len(transfers):
        t = transfers[i]
        check(t["address"] is not None and t["address"][1] == EEPROM_ADDRESS,
              "%s: a transfer not addressed to the EEPROM: %s" % (scope, t))
        expect = device_acks()
        check(t["address"][2] == expect, "%s: select %s at sample %d, the device %s" % (
            scope, "acknowledged" if t["address"][2] else "refused", t["start"],
            "acknowledges" if expect else "is silent"))
        if not expect:
            check(not t["stop"], "%s: a stop after a refused select" % scope)
            check(not t["bytes"], "%s: bytes after a refused select" % scope)
            check(count_in(samples, t["start"], t["end"]) == 1,
                  "%s: a refused select is not sampled once" % scope)
            refused += 1
            i += 1
            continue
        acks += 1
        check(not t["address"][0] and len(t["bytes"]) == 1,
              "%s: a random read does not begin with a write select and one offset" % scope)
        expect = device_acks()
        check(t["bytes"][0][1] == expect, "%s: offset acknowledge differs from the device" % scope)
        if not expect:
            check(not t["stop"], "%s: a stop after a refused offset" % scope)
            refused += 1
            i += 1
            continue
        acks += 1
        check(i + 1 < len(transfers), "%s: the read select is missing" % scope)
        r = transfers[i + 1]
        # The only stop the wire may carry: right after the offset's acknowledge, where the
        # EEPROM's delayed release meets the station's read-modify-write.
        stop = stop_expected(vcd, scope, t, delay, ticks)
        stop = t["stop"] if stop is None else stop
        check(t["stop"] == stop and r["repeat"] == (not stop),
              "%s: %s between the offset 0x%02X and the read select, the machine gives %s" % (
                  scope, "a stop and a start" if t["stop"] else "a repeated start",
                  t["bytes"][0][0], "a stop and a start" if stop else "a repeated start"))
        check(not r["stop"], "%s: a stop inside a read" % scope)
        expect = device_acks()
        check(r["address"] is not None and r["address"][0] and r["address"][2] == expect,
              "%s: read select after the offset, acknowledge as the device gives it" % scope)
        if not expect:
            refused += 1
            i += 2
            continue
        acks += 1
        check(len(r["bytes"]) == 1 and r["bytes"][0][1] is False,
              "%s: a read of other than one byte ending in NACK" % scope)
        offset, value = t["bytes"][0][0], r["bytes"][0][0]
        # A device fallen silent leaves the line released: all ones.
        expect = image[offset] if device_acks() else 0xFF
        check(value == expect, "%s: read of 0x%02X gave 0x%02X, the device sends 0x%02X"
              % (scope, offset, value, expect))
        check(count_in(samples, t["start"], r["end"]) == SAMPLES_PER_BYTE_READ,
              "%s: the read of 0x%02X is not sampled %d times" % (scope, offset,
                                                                 SAMPLES_PER_BYTE_READ))
        reads.append((offset, value, i + 2 < len(transfers), stop))
        i += 2
    check_eeprom_output(vcd, scope, adapter, ticks)
    if silent_after:
        check(refused > 0 and acks == silent_after,
              "%s: the EEPROM should fall silent after %d acknowledges" % (scope, silent_after))

    # eeprom24xx reports a read once the next transfer begins: each read the library ends
    # with a repeated start instead of a stop gets the decoder's STOP warning.  A read whose
    # offset was written in a transfer of its own (ended by a stop) is a current-address
    # read to it: the 24C02 keeps its address pointer across the stop.
    shown = []
    for a in eeprom:
        m = re.match(r"Random access read \(addr=([0-9A-F]+), 1 byte\): ([0-9A-F]{2})$", a[2])
        if m:
            shown.append((int(m.group(1), 16), int(m.group(2), 16)))
        m = re.match(r"Current address read: ([0-9A-F]{2})$", a[2])
        if m:
            shown.append((None, int(m.group(1), 16)))
    others = [a[2] for a in eeprom if not a[2].startswith("Warning") and not re.match(
        r"(Random access|Current address) read", a[2])]
    check(not others, "%s: eeprom24xx shows %s" % (scope, others))
    check(shown == [(None if stop else o, v) for o, v, followed, stop in reads if followed],
          "%s: eeprom24xx shows other reads than the bus carried" % scope)
    warnings = sorted(a[2] for a in eeprom if a[2].startswith("Warning"))
    expected = sorted([STOP_WARNING] * len(shown) + [NO_REPLY_WARNING] * sum(
        1 for t in transfers if t["address"][2] is False))
    check(warnings == expected, "%s: eeprom24xx warnings %s" % (scope, sorted(set(warnings))))
    return len(reads), refused


# ---- the management bus ----------------------------------------------------------------

class PhyModel:
    """A PHY as the machine file describes it: registers, a reset by control bit 15 that
    lasts reset_frames frames (bit 15 reads 1, writes are ignored), and the addresses it
    hears (its own; with broadcast, 0 too)."""

    def __init__(self, config):
        self.config = config
        self.address = number(config["address"]) & 31
        self.answered = 0
        self.defaults()

    def defaults(self):
        ident = number(self.config["id"])
        self.regs = {0: number(self.config.get("control", 0)) & 0x7FFF,
                     1: number(self.config["status"]), 2: ident >> 16, 3: ident & 0xFFFF}
        self.resetting = 0

    def hears(self, address):
        return address == self.address or (bool(self.config.get("broadcast")) and address == 0)

    def takes_read(self):
        """Whether it drives one more read answer (counted when it does)."""
        silent = number(self.config.get("silent_after_reads", 0))
        if silent and self.answered >= silent:
            return False
        self.answered += 1
        return True

    def read(self, register):
        value = self.regs.get(register, 0)
        return value | 0x8000 if register == 0 and self.resetting else value

    def write(self, register, value):
        if self.resetting or register in (1, 2, 3):
            return
        if register == 0 and value & 0x8000:
            self.defaults()
            self.regs[0] = value & 0x7FFF
            self.resetting = number(self.config.get("reset_frames", 2))
        else:
            self.regs[register] = value

    def frame_ended(self):
        self.resetting = max(0, self.resetting - 1)


def check_mdio(args, vcd, path, scope, adapter):
    annotations = sigrok(args, path, "-P", "mdio:mdc=%s_mii_clock:mdio=%s_mii_data" % (scope, scope),
                         "-A", "mdio=decode:frame-error")
    frames = [a for a in annotations if a[2].startswith(("READ", "WRITE"))]
    errors = [a for a in annotations if a not in frames]
    phys = [PhyModel(p) for p in adapter.get("phys", [])]
    idle = number(adapter.get("mgmt_data_idle", 1))
    samples = vcd.rises(scope + "_sample")
    periods = vcd.lows(scope + "_mgmt_int_enable")
    check(len(periods) == len(frames), "%s: %d frames on the wire, the decoder shows %d" % (
        scope, len(periods), len(frames)))
    resets = vcd.rises(scope + "_phy_reset")

    unanswered, last = 0, 0
    for (ss, es, text), (fall, rise) in zip(frames, periods):
        m = re.match(r"(READ|WRITE): +([0-9A-F]{4}) PHYAD: (\d+) REGAD: (\d+)( ERROR)?$", text)
        check(m, "%s: mdio shows %r" % (scope, text))
        read, value = m.group(1) == "READ", int(m.group(2), 16)
        address, register, error = int(m.group(3)), int(m.group(4)), bool(m.group(5))
        check(fall <= ss and es <= rise, "%s: frame %r outside its wire frame" % (scope, text))
        if any(last <= t < fall for t in resets):
            for p in phys:
                p.defaults()
        last = rise
        held = vcd.value_at(scope + "_phy_reset", fall)
        hearing = [] if held else [p for p in phys if p.hears(address)]
        sampled = count_in(samples, ss, rise)
        if not read:
            check(not error and sampled == 0, "%s: %r" % (scope, text))
            for p in phys if not held else []:
                p.frame_ended()  # before the write: a reset it starts lasts from the next frame
            for p in hearing:
                p.write(register, value)
            continue
        # Every PHY that answers drives the open-drain line: the station reads their AND.
        answering = [p for p in hearing if p.takes_read()]
        turnaround = any(not p.config.get("no_turnaround") for p in answering)
        expect = 0xFFFF if answering or idle else 0
        for p in answering:
            expect &= p.read(register)
        for p in phys if not held else []:
            p.frame_ended()
        if turnaround:
            check(not error and value == expect,
                  "%s: %r, the PHYs answer %04X" % (scope, text, expect))
            check(sampled == SAMPLES_PER_ANSWERED_FRAME, "%s: %r sampled %d times" % (
                scope, text, sampled))
        else:
            unanswered += 1
            check(error and value == expect,
                  "%s: %r, but no PHY answers there" % (scope, text))
            check(sampled == SAMPLES_PER_UNANSWERED_FRAME, "%s: %r sampled %d times" % (
                scope, text, sampled))
    texts = [e[2] for e in errors]
    check(all(t.startswith("TA invalid") for t in texts) and len(texts) == unanswered,
          "%s: mdio errors %s for %d unanswered reads" % (scope, sorted(set(texts)), unanswered))
    return len(frames), unanswered


# ---- one scenario ----------------------------------------------------------------------

def run_command(args, command, workdir, access_ns, vcd_name):
    vcd_path = os.path.join(workdir, vcd_name)
    line = [args.command] + command[:1] + ["--json", "--stats", "--vcd", vcd_path]
    if access_ns:
        line += ["--vcd-access-ns", str(access_ns)]
    run = subprocess.run(line + command[1:], capture_output=True, text=True)
    check(run.returncode == 0, "%s: status %d: %s" % (" ".join(line), run.returncode, run.stderr))
    return vcd_path, json.loads(run.stdout)


def check_scenario(args, scenario, directory, workdir):
    machine_path = (os.path.join(directory, scenario["machine"]) if scenario["machine"]
                    else SAMPLE_MACHINE)
    with open(machine_path) as f:
        machine = json.load(f)
    command = list(scenario["command"])
    if scenario["machine"]:
        command = command[:1] + ["--machine", machine_path] + command[1:]
    access_ns = scenario.get("access_ns")
    path, result = run_command(args, command, workdir, access_ns, "run.vcd")
    vcd = Vcd(path)

    stats = result["stats"]
    ticks = (access_ns or 1000) * 1000 // vcd.unit_ps
    check(ticks >= 10 and (access_ns or 1000) * 1000 == ticks * vcd.unit_ps,
          "the time unit does not divide the access time")
    check("lasts %d ns" % (access_ns or 1000) in vcd.comment, "the header does not state the access time")
    check(vcd.end == (stats["port_reads"] + stats["port_writes"]) * ticks,
          "the recording ends at %d, not at the end of access %d" % (
              vcd.end, stats["port_reads"] + stats["port_writes"]))

    known = adapters(machine)
    check(set(vcd.scopes) <= set(known), "scopes of no adapter: %s" % vcd.scopes)
    if scenario["scopes"] is not None:
        check(vcd.scopes == scenario["scopes"], "scopes %s, expected %s" % (
            vcd.scopes, scenario["scopes"]))
    summary = []
    for scope in vcd.scopes:
        image = image_of(args, known[scope], workdir)
        reads, refused = check_eeprom(args, vcd, path, scope, known[scope], image, ticks)
        frames, unanswered = check_mdio(args, vcd, path, scope, known[scope])
        summary.append("%s: %d EEPROM reads, %d refused, %d frames, %d unanswered" % (
            scope, reads, refused, frames, unanswered))
    return summary


def check_same(args, scenario, directory, workdir):
    """The Windows command under Wine writes the bytes the native one writes."""
    command = list(scenario["command"])
    machine = scenario["machine"] and os.path.join(directory, scenario["machine"])
    outputs = []
    for which, program, wrap in (("native", args.same_as, []), ("windows", args.command,
                                                                [args.wine])):
        vcd_path = os.path.join(workdir, which + ".vcd")
        line = wrap + [program] + command[:1]
        if machine:
            line += ["--machine", winpath(machine) if wrap else machine]
        line += ["--vcd", winpath(vcd_path) if wrap else vcd_path]
        if scenario.get("access_ns"):
            line += ["--vcd-access-ns", str(scenario["access_ns"])]
        line += command[1:]
        run = subprocess.run(line, capture_output=True)
        check(run.returncode == 0, "%s: status %d" % (" ".join(line), run.returncode))
        with open(vcd_path, "rb") as f:
            outputs.append(f.read())
    check(outputs[0] == outputs[1], "the Windows command's recording differs from the native one")
    return ["%d bytes, the same from both commands" % len(outputs[0])]


def winpath(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True,
                          check=True).stdout.strip()


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--command", required=True)
    p.add_argument("--sigrok", default="sigrok-cli")
    p.add_argument("--wine")
    p.add_argument("--same-as", help="the native command to compare the Windows one with")
    p.add_argument("table")
    args = p.parse_args()
    with open(args.table) as f:
        table = json.load(f)
    directory = os.path.dirname(os.path.abspath(args.table))
    if args.same_as is None:
        try:
            subprocess.run([args.sigrok, "-V"], capture_output=True, check=True)
        except (OSError, subprocess.CalledProcessError):
            print("sigrok-cli not found (%s): scripts/bootstrap.sh installs it" % args.sigrok)
            return 1
    failed = 0
    for scenario in table:
        with tempfile.TemporaryDirectory() as workdir:
            try:
                if args.same_as:
                    summary = check_same(args, scenario, directory, workdir)
                else:
                    summary = check_scenario(args, scenario, directory, workdir)
                print("ok   %s" % scenario["name"])
                for line in summary:
                    print("       " + line)
            except Failure as e:
                failed += 1
                print("FAIL %s: %s" % (scenario["name"], e))
    print("%d of %d scenarios passed" % (len(table) - failed, len(table)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
