#!/usr/bin/env python3
"""Shows that check_waveforms.py fails a recording that is wrong the way a faulty recorder or
a faulty line model would make it (FAULTS rewrite the --vcd file the command wrote), and a
machine that is not the one the wire shows (MACHINE_FAULTS: the check is told of another
machine than the command ran).  Each must fail its scenario of the table (the first unless
it names another), which passes untouched.

  check_waveforms_detects.py --command velmar3 --sigrok sigrok-cli TABLE.json
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
STEP_DUE, STEP_EEPROM, STEP_PHY = 0, 3, 5  # units into an access: the devices' outputs


def codes(header, suffix):
    return {c for c, n in re.findall(r"\$var wire 1 (\S+) (\S+) \$end", header)
            if n.endswith(suffix)}


def split(text):
    """Header with the initial values, and the changes after them as (time, token)."""
    head, sep, body = text.partition("$enddefinitions $end")
    initial, mark, rest = body.partition("$end")
    changes, time = [], 0
    for token in rest.split():
        if token[0] == "#":
            time = int(token[1:])
        else:
            changes.append((time, token))
    return head, head + sep + initial + mark + "\n", changes, time


def join(start, changes, end):
    out, time = [start], None
    for t, token in sorted(changes, key=lambda c: c[0]):
        if t != time:
            out.append("#%d\n" % t)
            time = t
        out.append(token + "\n")
    if time is None or end > time:
        out.append("#%d\n" % end)
    return "".join(out)


def retime(text, suffixes, step_from, step_to, ticks=10):
    """Moves the changes of the signals ending in one of the suffixes from one step of their
    access to another (ticks units per access, the default time base)."""
    head, start, changes, end = split(text)
    chosen = set().union(*(codes(head, suffix) for suffix in suffixes))
    moved = [(t - step_from + step_to if token[1:] in chosen and t % ticks == step_from else t,
              token) for t, token in changes]
    return join(start, moved, end)


def delay(text, suffix, by):
    """Shows the signals ending in suffix later by so many units."""
    head, start, changes, end = split(text)
    chosen = codes(head, suffix)
    return join(start, [(t + by if token[1:] in chosen else t, token) for t, token in changes],
                end)


def drop_first_sample(text):
    head, start, changes, end = split(text)
    (code,) = codes(head, "_sample")
    rise = next(i for i, (t, token) in enumerate(changes) if token == "1" + code)
    fall = next(i for i in range(rise, len(changes)) if changes[i][1] == "0" + code)
    return join(start, [c for i, c in enumerate(changes) if i not in (rise, fall)], end)


FAULTS = {
    # The EEPROM data line out of step with its clock by six port accesses, so that its
    # changes land while the clock is high: starts and stops appear where there are none.
    "EEPROM data six accesses late": lambda t: delay(t, "_eeprom_data", 60),
    # A PHY that changes its output before the rising edge it answers: every answered bit
    # is seen one clock early.
    "PHY output before the rising clock":
        lambda t: retime(t, ["_mii_data"], STEP_PHY, STEP_EEPROM),
    # An EEPROM output whose delay ends at an access shown after what the access itself
    # does, as if the rising clock had brought it out.
    "EEPROM output due at an access shown after the access's changes":
        lambda t: retime(t, ["_eeprom_data", "_eeprom_data_by_device"], STEP_DUE, STEP_EEPROM),
    "one sample marker missing": drop_first_sample,
}


def other_status(machine):
    machine["pci"][0]["adapter"]["phys"][0]["status"] = "0x7808"


def other_node_address(machine):
    for item in machine["pci"][0]["adapter"]["eeprom"]["items"]:
        if "node_address" in item:
            item["node_address"] = "02a0c9000502"


def adapter_of(machine):
    return next(f["adapter"] for f in machine["pci"] if "adapter" in f)


def eeprom_delay(delay):
    def fault(machine):
        adapter_of(machine)["eeprom_output_delay"] = delay
    return fault


def no_broadcast(machine):
    for phy in adapter_of(machine)["phys"]:
        phy.pop("broadcast", None)


def short_reset(machine):
    for phy in adapter_of(machine)["phys"]:
        phy["reset_frames"] = 2


# Machines the check is told of while the command runs the scenario's own: what the wire
# carries then differs from what the check expects of the machine.
MACHINE_FAULTS = {
    "a PHY status register other than the one answered": other_status,
    "an EEPROM image other than the one read": other_node_address,
    # The stop and start after the offset where the machine gives a repeated start, and the
    # other way round.
    "an EEPROM that releases its acknowledge at once": eeprom_delay(0),
    "an EEPROM that holds its acknowledge": eeprom_delay(3),
    "no PHY answering address 0 but its own": no_broadcast,
    "a PHY reset that ends before discovery": short_reset,
}
# The scenario (by its machine file) a fault is shown on, where not the table's first.
FAULT_MACHINES = {
    "an EEPROM that holds its acknowledge": "standard_image_fast_eeprom.json",
    "no PHY answering address 0 but its own": "broadcast_phy.json",
    "a PHY reset that ends before discovery": "phy_reset_outlasts_discovery.json",
}


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--command", required=True)
    p.add_argument("--sigrok", default="sigrok-cli")
    p.add_argument("table")
    args = p.parse_args()
    with open(args.table) as f:
        scenarios = json.load(f)
    directory = os.path.dirname(os.path.abspath(args.table))
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "table.json")
        told = os.path.join(work, "machine.json")
        first = scenarios[0]["machine"]
        shown_on = [first] + sorted(set(FAULT_MACHINES.values()) - {first})
        runs = [(None, m) for m in shown_on] + [
            (name, FAULT_MACHINES.get(name, first)) for name in list(FAULTS) + list(MACHINE_FAULTS)]
        for name, machine_file in runs:
            scenario = next(s for s in scenarios if s["machine"] == machine_file)
            original = os.path.join(directory, scenario["machine"])
            with open(original) as f:
                machine = json.load(f)
            if name in MACHINE_FAULTS:
                MACHINE_FAULTS[name](machine)
            with open(told, "w") as f:
                json.dump(machine, f)
            with open(table, "w") as f:
                json.dump([dict(scenario, machine=told)], f)
            vcd_fault = name if name in FAULTS else None
            wrapper = os.path.join(work, "velmar3")
            with open(wrapper, "w") as f:
                f.write("#!%s\n" % sys.executable)
                f.write("import subprocess, sys\n")
                f.write("sys.path.insert(0, %r)\n" % HERE)
                f.write("import check_waveforms_detects as d\n")
                f.write("a = [%r if x == %r else x for x in sys.argv[1:]]\n" % (original, told))
                f.write("r = subprocess.run([%r] + a)\n" % os.path.abspath(args.command))
                f.write("if %r is not None and '--vcd' in a:\n" % vcd_fault)
                f.write("    path = a[a.index('--vcd') + 1]\n")
                f.write("    text = open(path).read()\n")
                f.write("    open(path, 'w').write(d.FAULTS[%r](text))\n" % vcd_fault)
                f.write("sys.exit(r.returncode)\n")
            os.chmod(wrapper, 0o755)
            run = subprocess.run([sys.executable, os.path.join(HERE, "check_waveforms.py"),
                                  "--command", wrapper, "--sigrok", args.sigrok, table],
                                 capture_output=True, text=True)
            passed = run.returncode == 0
            if name is None:
                ok = passed
                print("%s  untouched recording passes: %s" % ("ok  " if ok else "FAIL",
                                                              scenario["name"]))
            else:
                ok = not passed
                reason = next((l for l in run.stdout.splitlines() if l.startswith("FAIL")), "")
                print("%s  %s: %s" % ("ok  " if ok else "FAIL", name,
                                      reason or "the check passed it"))
            failed += 0 if ok else 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
