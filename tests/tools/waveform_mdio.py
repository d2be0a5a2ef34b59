"""The management bus of a velmar3 --vcd recording as sigrok's mdio decoder shows it,
checked against a model of the machine's PHYs."""
import re

from vcd_decoding import check, count_in, number, sigrok

SAMPLES_PER_ANSWERED_FRAME = 17  # the turnaround bit and sixteen data bits
SAMPLES_PER_UNANSWERED_FRAME = 1  # the turnaround bit only


class PhyModel:
    """A PHY as the machine file describes it: registers, a reset by control bit 15 that
    returns them to their defaults (the other bits written with it are lost) and lasts
    reset_frames frames (bit 15 reads 1, writes are ignored), and the addresses it hears
    (its own; with broadcast, 0 too)."""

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
