"""The EEPROM bus of a velmar3 --vcd recording as sigrok's i2c and eeprom24xx decoders show
it, checked against the machine's EEPROM: its image, its acknowledges and the delay of its
output."""
import re

from vcd_decoding import Failure, check, count_in, number, sigrok

EEPROM_ADDRESS = 0x50  # select byte 0xA0/0xA1 as a 7-bit address
SAMPLES_PER_BYTE_READ = 11  # three acknowledges and eight data bits
EEPROM_OUTPUT_DELAY = 1  # the machine file's default eeprom_output_delay (tAA)
STOP_WARNING = "Warning: STOP expected (not RESTART)"
NO_REPLY_WARNING = "Warning: No reply from slave!"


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
    a falling clock after the station's changes with no delay; else `delay` accesses after
    the edge (its tAA), before anything that access does, whatever the clock does meanwhile.
    A start or stop (the station moving data while the clock is high) releases the line at
    once.  Returns the number of changes."""
    delay = number(adapter.get("eeprom_output_delay", EEPROM_OUTPUT_DELAY))
    clock = vcd.changes[scope + "_eeprom_clock"]
    falls = [t for t, v in clock if not v and t > 0]
    changes = [t for t, v in vcd.changes[scope + "_eeprom_data_by_device"] if t > 0]
    for t in changes:
        fall = max((f for f in falls if f <= t), default=None)
        check(fall is not None, "%s: the EEPROM drives the line before any clock" % scope)
        if delay == 0:
            expect = fall // ticks * ticks + STEP_EEPROM
        else:
            expect = (fall // ticks + delay) * ticks + STEP_DUE
        if t != expect and vcd.value_at(scope + "_eeprom_clock", t):
            check(not vcd.value_at(scope + "_eeprom_data_by_device", t) and t % ticks == STEP_EEPROM,
                  "%s: the EEPROM's output changes at %d with the clock high" % (scope, t))
            continue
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
    return len(reads), sum(1 for read in reads if read[3]), refused
