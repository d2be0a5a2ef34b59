#!/usr/bin/python3
"""Regenerates the waveform pictures of docs/img/ from a --vcd recording, with sigrok's
decoders' annotations drawn under the signals as PulseView shows them:

  docs/img/mdio-read-frame.png   one management read frame (the PHY's status register)
  docs/img/eeprom-byte-read.png  one EEPROM byte read (offset 0x80: the offset written, a
                                 repeated start, the byte read)

  scripts/waveform_pictures.py [--command build/native/velmar3] [--out docs/img]

Needs sigrok-cli and python3-pil (scripts/bootstrap.sh installs both).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCOPE = "pci_00_06_0"  # the sample machine's adapter in slot 6 of bus 0, PHY at address 1
CALL = ["call", "GetPhy", "KelVM31", "0", "5", "6", "4864"]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"

WIDTH, LEFT, RIGHT = 1600, 250, 20
ROW, LANE = 34, 30
BACKGROUND, GRID, TEXT = (255, 255, 255), (225, 225, 225), (20, 20, 20)
TRACE = (20, 110, 40)
BOXES = [(238, 201, 116), (160, 200, 240), (190, 225, 160), (240, 170, 170), (210, 190, 240)]


def vcd_changes(path):
    names, changes, time, body = {}, {}, 0, False
    with open(path, encoding="ascii") as f:
        for line in f:
            m = re.match(r"\$var wire 1 (\S+) (\S+) \$end", line)
            if m:
                names[m.group(1)] = m.group(2)
                changes[m.group(2)] = []
            elif line.startswith("$enddefinitions"):
                body = True
            elif body and line[0] == "#":
                time = int(line[1:])
            elif body and line[0] in "01":
                changes[names[line[1:].strip()]].append((time, line[0] == "1"))
    return changes


def annotations(sigrok, vcd, decoder, classes):
    out = subprocess.run([sigrok, "-i", vcd, "-I", "vcd", "-P", decoder, "-A", classes,
                          "--protocol-decoder-samplenum"], capture_output=True, text=True,
                         check=True).stdout
    return [(int(m.group(1)), int(m.group(2)), m.group(3)) for m in
            (re.match(r"(\d+)-(\d+) [\w-]+: (.*)$", line) for line in out.splitlines()) if m]


def draw(path, title, changes, signals, rows, focus):
    """The signals and annotation rows around focus, an annotation (start, end, text)."""
    pad = (focus[1] - focus[0]) // 40
    start, end, focus_end = focus[0] - pad, focus[1] + pad, focus[1]
    font = ImageFont.truetype(FONT, 13)
    small = ImageFont.truetype(FONT, 11)
    height = 50 + ROW * (len(signals) + len(rows)) + 30
    image = Image.new("RGB", (WIDTH, height), BACKGROUND)
    d = ImageDraw.Draw(image)
    span = WIDTH - LEFT - RIGHT

    def x(t):
        return LEFT + (t - start) * span / (end - start)

    d.text((10, 12), title, fill=TEXT, font=font)
    y = 45
    for label, name in signals:
        d.text((10, y + 9), label, fill=TEXT, font=font)
        d.line([(LEFT, y + ROW - 2), (WIDTH - RIGHT, y + ROW - 2)], fill=GRID)
        level, points = False, []
        for t, v in changes[name]:
            if t <= start:
                level = v
                continue
            if t >= end:
                break
            points.append((t, v))
        high, low = y + 4, y + LANE - 2
        at = LEFT
        for t, v in points:
            d.line([(at, high if level else low), (x(t), high if level else low)], fill=TRACE,
                   width=2)
            d.line([(x(t), high), (x(t), low)], fill=TRACE, width=2)
            at, level = x(t), v
        d.line([(at, high if level else low), (WIDTH - RIGHT, high if level else low)],
               fill=TRACE, width=2)
        y += ROW
    for index, (label, items) in enumerate(rows):
        d.text((10, y + 9), label, fill=TEXT, font=font)
        color = BOXES[index % len(BOXES)]
        for ss, es, text in items:
            if es < start or ss >= focus_end:
                continue
            x0, x1 = max(x(ss), LEFT), min(x(max(es, ss + 1)), WIDTH - RIGHT)
            if x1 - x0 < 3:
                x1 = x0 + 3
            d.rectangle([x0, y + 5, x1, y + LANE - 1], fill=color, outline=(90, 90, 90))
            shown = text
            while shown and d.textlength(shown, font=small) > x1 - x0 - 4:
                shown = shown[:-1]
            if shown:
                w = d.textlength(shown, font=small)
                d.text(((x0 + x1 - w) / 2, y + 10), shown, fill=TEXT, font=small)
        y += ROW
    d.text((LEFT, y + 8), "time: one port access = 1 us (velmar3 --vcd, default time base)",
           fill=(110, 110, 110), font=small)
    image.save(path)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--command", default=os.path.join(ROOT, "build", "native", "velmar3"))
    p.add_argument("--sigrok", default="sigrok-cli")
    p.add_argument("--out", default=os.path.join(ROOT, "docs", "img"))
    args = p.parse_args()
    with tempfile.TemporaryDirectory() as work:
        vcd = os.path.join(work, "getphy.vcd")
        subprocess.run([args.command] + CALL[:1] + ["--vcd", vcd] + CALL[1:], check=True,
                       stdout=subprocess.DEVNULL)
        changes = vcd_changes(vcd)
        s = SCOPE + "_"

        mdio = "mdio:mdc=%smii_clock:mdio=%smii_data" % (s, s)
        frames = annotations(args.sigrok, vcd, mdio, "mdio=decode")
        frame = next(f for f in frames if f[2].startswith("READ") and "PHYAD: 01 REGAD: 01" in f[2])
        draw(os.path.join(args.out, "mdio-read-frame.png"),
             "One management read frame: the status register (1) of the PHY at address 1 "
             "answers 0x7809", changes,
             [("MII clock", s + "mii_clock"), ("MII data", s + "mii_data"),
              ("  driven by station", s + "mii_data_by_station"),
              ("  driven by PHY", s + "mii_data_by_device"),
              ("mgmt int enable", s + "mgmt_int_enable"), ("sample", s + "sample")],
             [("mdio bits", annotations(args.sigrok, vcd, mdio, "mdio=bit-val")),
              ("mdio fields", annotations(args.sigrok, vcd, mdio, "mdio=frame")),
              ("mdio frame", frames)],
             frame)

        i2c = "i2c:scl=%seeprom_clock:sda=%seeprom_data" % (s, s)
        reads = annotations(args.sigrok, vcd, i2c + ",eeprom24xx", "eeprom24xx=random-read")
        bus = annotations(args.sigrok, vcd, i2c, "i2c=start:repeat-start:stop:ack:nack:"
                          "address-read:address-write:data-read:data-write")
        # From the first start to the reader's no-acknowledge: the offset, then the byte.
        start = next(a for a in bus if a[2] == "Start")
        nack = next(a for a in bus if a[2] == "NACK" and a[0] > start[0])
        read = (start[0], nack[1], "")
        draw(os.path.join(args.out, "eeprom-byte-read.png"),
             "One EEPROM byte read: select 0xA0, offset 0x80, a repeated start, select 0xA1, "
             "the byte, no acknowledge", changes,
             [("EEPROM clock", s + "eeprom_clock"), ("EEPROM data", s + "eeprom_data"),
              ("  driven by station", s + "eeprom_data_by_station"),
              ("  driven by EEPROM", s + "eeprom_data_by_device"), ("sample", s + "sample")],
             [("i2c bits", annotations(args.sigrok, vcd, i2c, "i2c=bit")),
              ("i2c", bus),
              ("eeprom24xx", annotations(args.sigrok, vcd, i2c + ",eeprom24xx",
                                         "eeprom24xx=word-addr:data")),
              ("eeprom24xx op", reads)],
             read)
    return 0


if __name__ == "__main__":
    sys.exit(main())
