#!/usr/bin/env python3
"""Finishes sfxstub32.exe after the link with cmake/stub-i686.ld, in place.

That layout puts code, read-only data, the import tables and initialised data
in the first section. The linker then leaves two things to do here:
  - the section must be writable (initialised data and the import address
    table live in it), and the import directory must point at the import
    descriptors (the linker finds them only in a section named .idata);
  - the headers take 536 bytes with four sections, one more 512-byte file
    alignment unit than they need: the DOS stub program is replaced by a
    shorter one, so that the PE headers start at 0x68 and end by byte 512,
    and every section's data moves 512 bytes nearer the start of the file.

Usage: compact_pe_headers.py IMAGE
"""

import struct
import sys

DOS_HEADER_SIZE = 0x40
E_LFANEW = 0x3C
# push cs / pop ds / mov dx, 0x0E / mov ah, 9 / int 21h / mov ax, 4C01h /
# int 21h, then the message at offset 0x0E of the program: what DOS prints
# when the image is started there.
DOS_PROGRAM = bytes.fromhex("0e1fba0e00b409cd21b8014ccd21") + b"Needs Windows.\r\n$"
IMAGE_DIRECTORY_ENTRY_IMPORT = 1
IMAGE_DIRECTORY_ENTRY_IAT = 12
SECTION_HEADER_SIZE = 40
IMAGE_SCN_MEM_WRITE = 0x80000000
IMPORT_DESCRIPTOR_SIZE = 20


def fail(text):
    sys.exit("compact_pe_headers: %s" % text)


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def round_up(value, unit):
    return (value + unit - 1) // unit * unit


def find_import_descriptors(image, first, iat_rva):
    """Offset in the file of the import descriptor array inside the first
    section: the descriptor whose address table starts the IAT and whose
    name is a DLL's."""
    _, va, raw_size, raw_offset = first
    found = []
    for at in range(raw_offset, raw_offset + raw_size - IMPORT_DESCRIPTOR_SIZE + 1, 4):
        if u32(image, at + 16) != iat_rva:
            continue
        name_rva = u32(image, at + 12)
        if not va <= name_rva < va + raw_size:
            continue
        name_at = name_rva - va + raw_offset
        name = image[name_at:image.index(b"\0", name_at)]
        if name.lower().endswith(b".dll"):
            found.append(at)
    if len(found) != 1:
        fail("%d candidates for the import descriptors" % len(found))
    return found[0]


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        image = bytearray(f.read())
    if image[:2] != b"MZ":
        fail("not an MZ image")
    pe = u32(image, E_LFANEW)
    if image[pe:pe + 4] != b"PE\0\0":
        fail("no PE signature")
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    file_alignment = u32(image, optional + 36)
    headers_size = u32(image, optional + 60)
    directories = optional + 96
    table = optional + optional_size
    headers_end = table + sections * SECTION_HEADER_SIZE

    def section(i):
        at = table + i * SECTION_HEADER_SIZE
        virtual_size, va, raw_size, raw_offset = struct.unpack_from("<IIII", image, at + 8)
        return at, va, raw_size, raw_offset

    # The first section: writable, and the import directory pointed at.
    first = section(0)
    characteristics = u32(image, first[0] + 36)
    struct.pack_into("<I", image, first[0] + 36, characteristics | IMAGE_SCN_MEM_WRITE)
    import_entry = directories + 8 * IMAGE_DIRECTORY_ENTRY_IMPORT
    iat_rva = u32(image, directories + 8 * IMAGE_DIRECTORY_ENTRY_IAT)
    if u32(image, import_entry) == 0:
        if iat_rva == 0:
            fail("no import address table")
        at = find_import_descriptors(image, first, iat_rva)
        count = 0
        while any(image[at + count * IMPORT_DESCRIPTOR_SIZE:at + (count + 1) * IMPORT_DESCRIPTOR_SIZE]):
            count += 1
        rva = at - first[3] + first[1]
        struct.pack_into("<II", image, import_entry, rva, (count + 1) * IMPORT_DESCRIPTOR_SIZE)

    # The shorter DOS stub and the headers moved behind it.
    new_pe = round_up(DOS_HEADER_SIZE + len(DOS_PROGRAM), 8)
    new_headers_size = round_up(new_pe + headers_end - pe, file_alignment)
    shift = headers_size - new_headers_size
    if shift > 0:
        if u32(image, pe + 12) != 0:
            fail("the image has a symbol table")
        for i in range(sections):
            at, _, raw_size, raw_offset = section(i)
            if raw_size and raw_offset < headers_size:
                fail("a section's data lies inside the headers")
            if raw_size:
                struct.pack_into("<I", image, at + 20, raw_offset - shift)
        headers = image[pe:headers_end]
        out = bytearray(image[:DOS_HEADER_SIZE])
        struct.pack_into("<I", out, E_LFANEW, new_pe)
        out += DOS_PROGRAM
        out += bytes(new_pe - len(out))
        out += headers
        struct.pack_into("<I", out, new_pe + 24 + 60, new_headers_size)
        out += bytes(new_headers_size - len(out))
        out += image[headers_size:]
        image = out
    # The PE checksum of the changed bytes, as the linker computes it.
    checksum_at = u32(image, E_LFANEW) + 24 + 64
    struct.pack_into("<I", image, checksum_at, 0)
    if len(image) % 2:
        fail("odd image size")
    total = 0
    for (word,) in struct.iter_unpack("<H", image):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    struct.pack_into("<I", image, checksum_at, total + len(image))
    with open(path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
