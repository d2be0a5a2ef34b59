#!/usr/bin/env python3
"""Runs the velmar3 command with --vcd on a table of machines and decodes every recording
with sigrok's own protocol decoders (i2c with eeprom24xx stacked on it, and mdio).  What
the decoders show is checked against the machine file: every EEPROM read carries the byte
the image holds at the offset read, with a stop before the read select exactly where the
EEPROM's output delay makes one and every change of its output where the machine puts it;
every management read answered carries the PHY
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
import subprocess
import sys
import tempfile

from vcd_decoding import Failure, Vcd, check
from waveform_eeprom import check_eeprom
from waveform_mdio import check_mdio

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLE_MACHINE = os.path.join(ROOT, "tool", "sample_machine.json")


# ---- the machine -----------------------------------------------------------------------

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
    check(stats["eeprom_line_violations"] == 0 and stats["mii_line_violations"] == 0,
          "the machine counts line-discipline violations: %d EEPROM, %d MII" % (
              stats["eeprom_line_violations"], stats["mii_line_violations"]))
    check(stats["eeprom_timing_violations"] == 0,
          "the machine counts %d clock rises before the EEPROM's output was valid" % (
              stats["eeprom_timing_violations"]))
    check(stats["eeprom_writes"] == 0,
          "the machine counts %d bytes written to the EEPROM" % stats["eeprom_writes"])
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
        reads, stops, refused = check_eeprom(args, vcd, path, scope, known[scope], image, ticks)
        frames, unanswered = check_mdio(args, vcd, path, scope, known[scope])
        summary.append("%s: %d EEPROM reads (%d after a stop), %d refused, %d frames, "
                       "%d unanswered" % (scope, reads, stops, refused, frames, unanswered))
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
