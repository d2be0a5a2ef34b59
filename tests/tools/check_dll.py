#!/usr/bin/python3
"""Checks velmar3.dll as a file: what the NT 4.0 loader and the network setup will see.

Exports, imports, headers, the IDD_OPTIONS dialog template (decoded here from its bytes, not
from the generator) and the version resource.
"""
import os
import struct
import sys

import pefile

EXPECTED_EXPORTS = {1: "Velmar3FindAdapter", 2: "Velmar3GetPhy", 3: "Velmar3GetPhyPairs2",
                    4: "Velmar3FindPciCards"}

# What each imported DLL may supply: nothing newer than Windows NT 4.0 offers.
ALLOWED_IMPORTS = {
    "kernel32.dll": {"CloseHandle", "CreateFileA", "DefineDosDeviceA", "DeviceIoControl",
                     "GetLastError"},
    "msvcrt.dll": {"_vsnprintf", "memset", "memcpy", "memmove", "strlen"},
    "netdtect.dll": {"DetectReadPortUchar", "DetectReadPortUshort", "DetectReadPortUlong",
                     "DetectWritePortUchar", "DetectWritePortUshort", "DetectWritePortUlong"},
}

# The bound on the DLL's size on disk (docs/performance.md).
MAX_FILE_SIZE = 48 * 1024

ATOMS = {0x80: "button", 0x81: "edit", 0x82: "static", 0x85: "combo box"}

EXPECTED_DIALOG = {
    "style": 0x90C000C0, "exstyle": 0, "x": 0, "y": 0, "cx": 274, "cy": 192, "menu": "",
    "class": "mydlg", "caption": "@Caption", "points": 14, "font": "System",
}
EXPECTED_CONTROLS = [
    (403, "button", "@Continue", 0x50030001, 46, 174, 50, 14),
    (434, "static", "@Combo1Label", 0x50020002, 34, 91, 95, 8),
    (481, "combo box", "", 0x50210203, 139, 89, 91, 48),
    (435, "static", "@Combo2Label", 0x50020002, 34, 105, 95, 8),
    (482, "combo box", "", 0x50210203, 139, 103, 91, 48),
    (436, "static", "@Combo3Label", 0x50020002, 34, 119, 95, 8),
    (483, "combo box", "", 0x50210203, 139, 117, 91, 48),
    (581, "edit", "", 0x50810080, 90, 146, 80, 13),
    (424, "button", "@Exit", 0x50030000, 178, 174, 50, 14),
    (408, "button", "@Help", 0x50030000, 112, 174, 50, 14),
    (431, "static", "@DlgText1", 0x50000000, 13, 8, 252, 50),
    (433, "button", "@GroupBox2", 0x50000007, 25, 76, 217, 58),
    (438, "button", "@GroupBox3", 0x50000007, 25, 138, 217, 25),
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def read_sz(data, pos):
    """A zero-terminated UTF-16 string; returns (text, next position)."""
    end = pos
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def read_sz_or_ord(data, pos):
    (first,) = struct.unpack_from("<H", data, pos)
    if first == 0xFFFF:
        (ordinal,) = struct.unpack_from("<H", data, pos + 2)
        return ordinal, pos + 4
    if first == 0:
        return "", pos + 2
    return read_sz(data, pos)


def decode_dialog(data):
    style, exstyle, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", data, 0)
    pos = 18
    menu, pos = read_sz_or_ord(data, pos)
    cls, pos = read_sz_or_ord(data, pos)
    caption, pos = read_sz(data, pos)
    dialog = dict(style=style, exstyle=exstyle, x=x, y=y, cx=cx, cy=cy, menu=menu, count=count,
                  **{"class": cls}, caption=caption)
    if style & 0x40:  # DS_SETFONT
        (dialog["points"],) = struct.unpack_from("<H", data, pos)
        dialog["font"], pos = read_sz(data, pos + 2)
    controls = []
    for _ in range(count):
        pos += -pos % 4
        cstyle, cexstyle, x, y, cx, cy, ident = struct.unpack_from("<IIhhhhH", data, pos)
        pos += 18
        klass, pos = read_sz_or_ord(data, pos)
        text, pos = read_sz_or_ord(data, pos)
        (extra,) = struct.unpack_from("<H", data, pos)
        pos += 2 + extra
        controls.append(dict(id=ident, klass=ATOMS.get(klass, klass), text=text, style=cstyle,
                             exstyle=cexstyle, x=x, y=y, cx=cx, cy=cy, extra=extra))
    check(pos == len(data), f"IDD_OPTIONS: {len(data) - pos} bytes after the last control")
    return dialog, controls


def find_resource(pe, type_id, name):
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if rtype.id != type_id:
            continue
        for entry in rtype.directory.entries:
            if (str(entry.name) if entry.name else entry.id) == name:
                return entry.directory.entries
    return []


def main(path):
    pe = pefile.PE(path)
    oh = pe.OPTIONAL_HEADER

    size = os.path.getsize(path)
    check(size <= MAX_FILE_SIZE, f"{size} bytes on disk, more than {MAX_FILE_SIZE}")

    exports = {s.ordinal: (s.name or b"").decode() for s in pe.DIRECTORY_ENTRY_EXPORT.symbols}
    check(exports == EXPECTED_EXPORTS, f"exports: {exports}")
    check(pe.DIRECTORY_ENTRY_EXPORT.struct.Base == 1, "ordinal base is not 1")

    seen = set()
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        dll = entry.dll.decode().lower()
        seen.add(dll)
        allowed = ALLOWED_IMPORTS.get(dll)
        check(allowed is not None, f"imports from {entry.dll.decode()}")
        for imp in entry.imports:
            name = imp.name.decode() if imp.name else f"#{imp.ordinal}"
            check(allowed is None or name in allowed, f"imports {dll}!{name}")
    check({"kernel32.dll", "netdtect.dll"} <= seen, f"import DLLs: {sorted(seen)}")

    check(not hasattr(pe, "DIRECTORY_ENTRY_TLS") and
          oh.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_TLS"]].Size == 0,
          "has a TLS directory")
    check((oh.MajorSubsystemVersion, oh.MinorSubsystemVersion) <= (4, 0),
          f"subsystem version {oh.MajorSubsystemVersion}.{oh.MinorSubsystemVersion}")
    check((oh.MajorOperatingSystemVersion, oh.MinorOperatingSystemVersion) <= (4, 0),
          f"OS version {oh.MajorOperatingSystemVersion}.{oh.MinorOperatingSystemVersion}")
    check(pe.FILE_HEADER.Characteristics & 0x2000, "not marked as a DLL")
    check(pe.FILE_HEADER.Machine == 0x14C, "not an i386 image")

    # Hardened as far as the NT 4.0 loader allows: relocatable, ASLR and DEP flags set (older
    # loaders ignore them), no section both writable and executable.
    check(not pe.FILE_HEADER.Characteristics & 0x0001, "relocations stripped")
    check(oh.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]].Size > 0,
          "no base relocations")
    check(oh.DllCharacteristics & 0x0040, "DYNAMIC_BASE not set")
    check(oh.DllCharacteristics & 0x0100, "NX_COMPAT not set")
    for section in pe.sections:
        flags = section.Characteristics
        name = section.Name.rstrip(b"\0").decode()
        check(not (flags & 0x80000000 and flags & 0x20000000),
              f"section {name} is writable and executable")

    # The dialog template, named and language neutral, decoded from its bytes.
    langs = find_resource(pe, 5, "IDD_OPTIONS")
    check(len(langs) == 1 and langs[0].id == 0, "IDD_OPTIONS: not one language-neutral template")
    if langs:
        rva, size = langs[0].data.struct.OffsetToData, langs[0].data.struct.Size
        dialog, controls = decode_dialog(pe.get_data(rva, size))
        for key, want in EXPECTED_DIALOG.items():
            check(dialog.get(key) == want, f"IDD_OPTIONS {key}: {dialog.get(key)!r} != {want!r}")
        check(dialog["count"] == 13, f"IDD_OPTIONS: {dialog['count']} controls")
        for i, (got, want) in enumerate(zip(controls, EXPECTED_CONTROLS), 1):
            ident, klass, text, style, x, y, cx, cy = want
            have = (got["id"], got["klass"], got["text"], got["style"], got["x"], got["y"],
                    got["cx"], got["cy"])
            check(have == want, f"IDD_OPTIONS control {i}: {have} != {want}")
            check(got["exstyle"] == 0 and got["extra"] == 0,
                  f"IDD_OPTIONS control {i}: extended style or creation data")

    # The version resource.
    ffi = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    check(ffi is not None, "no version resource")
    if ffi is not None:
        check((ffi.FileVersionMS, ffi.FileVersionLS) == (0x00010028, 0x00010000),
              f"file version {ffi.FileVersionMS:#x} {ffi.FileVersionLS:#x}")
        check((ffi.ProductVersionMS, ffi.ProductVersionLS) == (0x00010013, 0x00010014),
              f"product version {ffi.ProductVersionMS:#x} {ffi.ProductVersionLS:#x}")
        check(ffi.FileType == 2, f"file type {ffi.FileType}")
        check(ffi.FileOS == 0x40004, f"target system {ffi.FileOS:#x}")
        strings = {}
        for info in getattr(pe, "FileInfo", [[]])[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        check(strings.get("FileVersion") == "1.40",
              f"file version string {strings.get('FileVersion')!r}")

    for line in failures:
        print("FAIL:", line)
    print(f"{path}: {'ok' if not failures else f'{len(failures)} problems'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
