#!/usr/bin/env python3
"""Writes the IDD_OPTIONS dialog template (a DLGTEMPLATE with its items) as raw bytes.

Resource compilers rewrite some strings of a dialog statement (the window class comes out
upper-cased), so the template is laid out here byte for byte and linked as raw data.
"""
import struct
import sys

BUTTON, EDIT, STATIC, COMBOBOX = 0x0080, 0x0081, 0x0082, 0x0085

DIALOG = dict(style=0x90C000C0, x=0, y=0, cx=274, cy=192, window_class="mydlg",
              caption="@Caption", font_points=14, font="System")

# id, class atom, text, style, x, y, cx, cy -- in the order the host walks them.
CONTROLS = [
    (403, BUTTON, "@Continue", 0x50030001, 46, 174, 50, 14),
    (434, STATIC, "@Combo1Label", 0x50020002, 34, 91, 95, 8),
    (481, COMBOBOX, "", 0x50210203, 139, 89, 91, 48),
    (435, STATIC, "@Combo2Label", 0x50020002, 34, 105, 95, 8),
    (482, COMBOBOX, "", 0x50210203, 139, 103, 91, 48),
    (436, STATIC, "@Combo3Label", 0x50020002, 34, 119, 95, 8),
    (483, COMBOBOX, "", 0x50210203, 139, 117, 91, 48),
    (581, EDIT, "", 0x50810080, 90, 146, 80, 13),
    (424, BUTTON, "@Exit", 0x50030000, 178, 174, 50, 14),
    (408, BUTTON, "@Help", 0x50030000, 112, 174, 50, 14),
    (431, STATIC, "@DlgText1", 0x50000000, 13, 8, 252, 50),
    (433, BUTTON, "@GroupBox2", 0x50000007, 25, 76, 217, 58),
    (438, BUTTON, "@GroupBox3", 0x50000007, 25, 138, 217, 25),
]


def text(s):
    return s.encode("utf-16-le") + b"\0\0"


def template():
    d = DIALOG
    out = struct.pack("<IIHhhhh", d["style"], 0, len(CONTROLS), d["x"], d["y"], d["cx"], d["cy"])
    out += b"\0\0"  # no menu
    out += text(d["window_class"])
    out += text(d["caption"])
    out += struct.pack("<H", d["font_points"]) + text(d["font"])
    for ident, atom, label, style, x, y, cx, cy in CONTROLS:
        out += b"\0" * (-len(out) % 4)  # every item starts on a dword
        out += struct.pack("<IIhhhhH", style, 0, x, y, cx, cy, ident)
        out += struct.pack("<HH", 0xFFFF, atom)
        out += text(label)
        out += b"\0\0"  # no creation data
    return out


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(template())
