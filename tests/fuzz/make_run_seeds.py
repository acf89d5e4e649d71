#!/usr/bin/env python3
"""Writes the seed archives of the whole-run fuzz target into a folder
(default: seeds_sfx_run next to this script).

  real-*    made by Info-ZIP zip, 7-Zip and Python's zipfile: stored, Deflate,
            folders, encrypted (password "secret", as the target sets it:
            traditional and AES, 7-Zip's and bsdtar's) and streamed ones
  hostile-* hand-made archives that did harm before: each is what the
            target traps on should the fault come back
  signed-*  a streamed archive followed by a certificate table as signing
            appends it (a PKCS#7 signature of openssl's), and the same with
            records added where a signature does not reach

The target takes an input's first end record for the archive's own; what
follows it stands for the comment and for what is added after an image.
Needs zip, 7z, bsdtar and openssl. The archives in the repository were made by this script;
run it again only to change the seeds.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PASSWORD = "secret"
DOS_TIME = 0x6C66  # 13:35:12
DOS_DATE = 0x5A2F  # 2025-01-15
FILE_TIME = 1736948112  # the same moment, for the zippers' inputs


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


class Entry:
    def __init__(self, name, data=b"", method=0, flags=0, compressed=None,
                 declared=None, crc=None, date=DOS_DATE, time=DOS_TIME):
        self.name = name.encode("latin-1") if isinstance(name, str) else name
        self.stored = deflate(data) if method == 8 and compressed is None else (
            compressed if compressed is not None else data)
        self.method = method
        self.flags = flags
        self.declared = len(data) if declared is None else declared
        self.crc = zlib.crc32(data) if crc is None else crc
        self.date = date
        self.time = time
        self.size_field = len(self.stored)


def local_record(e):
    return struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, e.flags, e.method, e.time,
                       e.date, e.crc, e.size_field, e.declared, len(e.name), 0) + e.name


def archive(entries, end_count=None):
    """Local records, central directory and end record, as a zipper lays
    them out; `end_count` overrides the end record's entry counts."""
    out = b""
    offsets = []
    for e in entries:
        offsets.append(len(out))
        out += local_record(e) + e.stored
        if e.flags & 8:
            out += struct.pack("<4sIII", b"PK\x07\x08", e.crc, len(e.stored), e.declared)
    directory = len(out)
    for e, offset in zip(entries, offsets):
        out += struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, e.flags, e.method,
                           e.time, e.date, e.crc, e.size_field, e.declared, len(e.name), 0, 0,
                           0, 0, 0, offset) + e.name
    count = len(entries) if end_count is None else end_count
    return out + end_record(count, len(out) - directory, directory)


def with_odd_length(data):
    """The target declines every question for inputs of odd length: a zip
    comment of one byte makes the length odd."""
    if len(data) % 2:
        return data
    return data[:-2] + struct.pack("<H", 1) + b"!"


def hostile_archives():
    seeds = {}

    # Records inside an entry's data: the Deflate stream ends in the first
    # 2048-byte input block and the declared data goes on, with complete
    # local records at the start of the next block.
    hidden = local_record(Entry("setup.bat", b"echo evil\r\n")) + b"echo evil\r\n"
    hidden += local_record(Entry("extra.exe", b"MZ")) + b"MZ"
    bat = Entry("setup.bat", b"echo harmless\r\n", method=8)
    bat.stored = bat.stored.ljust(2048, b"\0") + hidden
    bat.size_field = len(bat.stored)
    seeds["hostile-hidden-after-deflate-end"] = archive([bat, Entry("readme.txt", b"listed")])
    # A folder entry that declares data, which is a record.
    planted = local_record(Entry("docs/planted.txt", b"planted")) + b"planted"
    folder = Entry("docs/", planted, crc=0)
    seeds["hostile-hidden-in-folder-data"] = archive([folder, Entry("readme.txt", b"listed")])

    # Sizes that, taken as signed, seek back to the start of the archive:
    # a folder's data, and an entry the user declines to overwrite (the
    # target answers No for inputs of odd length).
    first = Entry("a.txt", b"first")
    back = Entry("back/", b"", compressed=b"")
    back.size_field = (1 << 32) - (len(local_record(first)) + 5 + len(local_record(back)))
    seeds["hostile-folder-skip-back"] = archive([first, back])
    old = Entry("keep.txt", b"old")
    again = Entry("keep.txt", b"new")
    again.size_field = (1 << 32) - (len(local_record(old)) + 3 + len(local_record(again)))
    seeds["hostile-declined-skip-back"] = with_odd_length(
        archive([old, again, Entry("b.txt", b"b")]))

    # Device names in any form and place.
    for label, name in [("com1", "COM1"), ("aux-in-folder", "sub/aux.txt"),
                        ("nul-blank-dot", "nul ."), ("lpt9-extension", "LPT9.log"),
                        ("conout", "CONOUT$"), ("com-superscript", b"COM\xb9")]:
        seeds["hostile-device-" + label] = archive([Entry("ok.txt", b"fine"),
                                                    Entry(name, b"to the device")])

    # More output than declared: 200 KiB of zeros that declare 100 bytes,
    # stored data that declares less, and an entry declared empty.
    seeds["hostile-bomb-deflate"] = archive([Entry("bomb.bin", bytes(200 * 1024), method=8,
                                                   declared=100)])
    seeds["hostile-bomb-stored"] = archive([Entry("stored.bin", b"x" * 3000, declared=10)])
    seeds["hostile-bomb-declared-empty"] = archive([Entry("empty.bin", b"not empty", method=8,
                                                          declared=0)])

    # An end record counting fewer entries than the directory holds.
    entries = [Entry("f%02d.txt" % i, b"entry %d\n" % i, method=8 if i % 2 else 0)
               for i in range(12)]
    seeds["hostile-end-count-short"] = archive(entries, end_count=3)

    # Dates the conversion refuses, and out-of-range fields it clamps.
    feb30 = (2021 - 1980) << 9 | 2 << 5 | 30
    seeds["hostile-date-feb30"] = archive([Entry("feb30.txt", b"x", date=feb30),
                                           Entry("good.txt", b"y")])
    seeds["hostile-date-fields-out-of-range"] = archive(
        [Entry("zero.txt", b"z", date=0, time=0xFFFF), Entry("month13.txt", b"m", date=0x01A0)])

    # An encrypted entry declaring less than its 12-byte encryption header,
    # with a descriptor so that its empty output passes the CRC check: a
    # header read past the entry's data leaves the walk 12 bytes on, where
    # a record hides that the declared sizes pass by.
    descriptor = struct.pack("<4sIII", b"PK\x07\x08", 0, 0, 0)
    check = zip_decrypt(PASSWORD, descriptor[:12])[11]
    short = Entry("short.bin", b"", flags=1 | 8, time=check << 8 | 0x66)
    hidden = local_record(Entry("hidden.txt", b"hidden")) + b"hidden"
    body = local_record(short) + descriptor + bytes(12) + hidden
    seeds["hostile-encrypted-size-below-header"] = body + end_record(0, 0, len(body))
    return seeds


def added_directory(zipped, at, name, text):
    """What an attacker adds behind the end record of `zipped` (whose last
    entry defers its sizes to a descriptor), to start at offset `at` of the
    input: 16 bytes the walk passes over as that descriptor, a stored local
    record `name`, and a new directory listing the archive's entries and that
    record, in which the last entry's compressed size reaches the record;
    then its end record. A reader taking the last end record extracts it."""
    end = zipped.rindex(b"PK\x05\x06")
    total, size = struct.unpack_from("<HI", zipped, end + 10)
    directory = bytearray()
    position = end - size
    last = 0
    for _ in range(total):
        n, x, k = struct.unpack_from("<HHH", zipped, position + 28)
        last = len(directory)
        directory += zipped[position:position + 46 + n + x + k]
        position += 46 + n + x + k
    local = struct.unpack_from("<I", directory, last + 42)[0]
    n, x = struct.unpack_from("<HH", zipped, local + 26)
    data_at = local + 30 + n + x
    record_at = at + 16
    struct.pack_into("<I", directory, last + 20, record_at - 16 - data_at)
    entry = Entry(name, text)
    record = local_record(entry) + entry.stored
    directory += struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, 0, 0, DOS_TIME,
                             DOS_DATE, entry.crc, len(text), len(text), len(entry.name), 0, 0,
                             0, 0, 0, record_at) + entry.name
    added = bytes(16) + record
    return added + bytes(directory) + end_record(total + 1, len(directory), at + len(added))


def certificate_table(work):
    """A certificate table as signing appends one: WIN_CERTIFICATE (length,
    revision 2.0, type PKCS#7) around a PKCS#7 signature by a throw-away
    certificate, 8-byte aligned."""
    key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
    content, signature = os.path.join(work, "content"), os.path.join(work, "signature")
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
         cert, "-days", "2", "-subj", "/CN=folvex-seed"], work)
    with open(content, "wb") as f:
        f.write(bytes(range(32)))
    run(["openssl", "cms", "-sign", "-binary", "-nodetach", "-md", "sha256", "-in", content,
         "-signer", cert, "-inkey", key, "-outform", "DER", "-out", signature], work)
    with open(signature, "rb") as f:
        der = f.read()
    return win_certificate(der)


def win_certificate(der):
    body = der + bytes(-(8 + len(der)) % 8)
    return struct.pack("<IHH", 8 + len(body), 0x0200, 0x0002) + body


def signed_archives():
    seeds = {}
    work = tempfile.mkdtemp()
    try:
        table = certificate_table(work)
        # Streamed: the last entry, Deflate, defers its sizes to a descriptor.
        streamed = Entry("last.txt", b"the last entry " * 40, method=8, flags=8)
        zipped = archive([Entry("first.txt", b"first\r\n"), streamed])
        seeds["signed-streamed"] = zipped + table
        # After the PKCS#7 blob, the table's length grown to take it.
        der = table[8:]
        grown = win_certificate(der + added_directory(zipped, len(zipped) + 8 + len(der),
                                                      "evil.bat", b"echo evil\r\n"))
        seeds["signed-records-in-table"] = zipped + grown
        # In the comment (the builder now refuses such a comment).
        hidden = added_directory(zipped, len(zipped), "hidden.bat", b"echo hidden\r\n")
        seeds["hostile-end-record-in-comment"] = (zipped[:-2] + struct.pack("<H", len(hidden)) +
                                                  hidden)
    finally:
        shutil.rmtree(work)
    return seeds


def end_record(count, size, offset):
    return struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, count, count, size, offset, 0)


def zip_decrypt(password, data):
    """Traditional ZIP decryption of `data` from freshly keyed state."""
    keys = [0x12345678, 0x23456789, 0x34567890]

    def crc_step(register, byte):
        # zlib's CRC-32 inverts before and after; the cipher's register does not.
        return zlib.crc32(bytes([byte]), register ^ 0xFFFFFFFF) ^ 0xFFFFFFFF

    def update(byte):
        keys[0] = crc_step(keys[0], byte)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = crc_step(keys[2], keys[1] >> 24)

    for byte in password.encode():
        update(byte)
    plain = bytearray()
    for byte in data:
        t = (keys[2] | 2) & 0xFFFF
        p = byte ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        update(p)
        plain.append(p)
    return bytes(plain)


def run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, TZ="UTC"))


def real_archives():
    seeds = {}
    work = tempfile.mkdtemp()
    try:
        src = os.path.join(work, "src")
        os.makedirs(os.path.join(src, "docs"))
        files = {
            "readme.txt": b"first line\r\nsecond line\r\n" * 4,
            "docs/notes.txt": b" ".join(b"alpha beta window block" for _ in range(40)),
            "data.bin": bytes((i * 7 + (i >> 5)) & 0xFF for i in range(700)),
            "empty.txt": b"",
        }
        for name, data in files.items():
            with open(os.path.join(src, name), "wb") as f:
                f.write(data)
        for path in [os.path.join(src, n) for n in files] + [os.path.join(src, "docs")]:
            os.utime(path, (FILE_TIME, FILE_TIME))
        names = ["readme.txt", "docs/", "docs/notes.txt", "data.bin", "empty.txt"]

        def made(label, command):
            path = os.path.join(work, label + ".zip")
            run(command + [path] + names, src)
            with open(path, "rb") as f:
                seeds["real-" + label] = f.read()

        made("zip-deflate", ["zip", "-q", "-X", "-D"])
        made("zip-folders", ["zip", "-q", "-X"])
        made("zip-stored", ["zip", "-q", "-X", "-0"])
        made("zip-encrypted", ["zip", "-q", "-X", "-P", PASSWORD])
        made("zip-descriptors", ["zip", "-q", "-X", "-fd"])
        made("7z-deflate", ["7z", "a", "-tzip", "-bd", "-mtc=off"])
        made("7z-zipcrypto", ["7z", "a", "-tzip", "-bd", "-mtc=off", "-p" + PASSWORD,
                              "-mem=ZipCrypto"])
        # AES under the same password: the target reaches the decryption, the
        # MAC and the actual method inside.
        made("7z-aes128", ["7z", "a", "-tzip", "-bd", "-mtc=off", "-p" + PASSWORD,
                           "-mem=AES128"])
        made("7z-aes256-stored", ["7z", "a", "-tzip", "-bd", "-mtc=off", "-mx0",
                                  "-p" + PASSWORD, "-mem=AES256"])
        bsd = os.path.join(work, "bsdtar-aes256.zip")
        run(["bsdtar", "--format", "zip", "--passphrase", PASSWORD, "--options",
             "zip:encryption=aes256", "-cf", bsd, "readme.txt", "docs", "data.bin"], src)
        with open(bsd, "rb") as f:
            seeds["real-bsdtar-aes256"] = f.read()
        # One byte of the first entry's encrypted data turned over: the MAC
        # differs at the entry's end.
        changed = bytearray(seeds["real-7z-aes128"])
        name_length, extra_length = struct.unpack("<HH", changed[26:30])
        changed[30 + name_length + extra_length + 8 + 2 + 5] ^= 0x40
        seeds["hostile-aes-changed-byte"] = bytes(changed)
        # Streamed: data from a pipe into an archive written to a pipe.
        for label, extra in [("zip-streamed", []), ("zip-streamed-encrypted", ["-P", PASSWORD])]:
            out = os.path.join(work, label + ".zip")
            with open(os.path.join(src, "readme.txt"), "rb") as data, open(out, "wb") as sink:
                subprocess.run("zip -q -fz- %s - - | cat" % " ".join(extra), shell=True,
                               cwd=src, stdin=data, stdout=sink, check=True)
            with open(out, "rb") as f:
                seeds["real-" + label] = f.read()
        # Stored and Deflate side by side, and one entry encrypted among plain ones.
        mixed = os.path.join(work, "mixed.zip")
        run(["zip", "-q", "-X", "-P", PASSWORD, mixed, "data.bin"], src)
        run(["zip", "-q", "-X", "-0", mixed, "readme.txt"], src)
        run(["zip", "-q", "-X", mixed, "docs/", "docs/notes.txt"], src)
        with open(mixed, "rb") as f:
            seeds["real-zip-mixed-encrypted"] = f.read()
        py = os.path.join(work, "python.zip")
        subprocess.run([sys.executable, "-c", (
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
            "z.writestr(zipfile.ZipInfo('stored.txt', (2020, 1, 2, 3, 4, 6)), b'stored ' * 30)\n"
            "i = zipfile.ZipInfo('deflated.txt', (2020, 1, 2, 3, 4, 6))\n"
            "i.compress_type = zipfile.ZIP_DEFLATED\n"
            "z.writestr(i, b'deflated ' * 60)\n"
            "z.writestr(zipfile.ZipInfo('folder/', (2020, 1, 2, 3, 4, 6)), b'')\n"
            "z.close()\n"), py], check=True)
        with open(py, "rb") as f:
            seeds["real-python-zipfile"] = f.read()
    finally:
        shutil.rmtree(work)
    return seeds


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "seeds_sfx_run")
    os.makedirs(out, exist_ok=True)
    seeds = real_archives()
    seeds.update(hostile_archives())
    seeds.update(signed_archives())
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print("%-40s %7d bytes" % (name, len(data)))


if __name__ == "__main__":
    main()
