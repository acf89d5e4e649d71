#!/usr/bin/env python3
# Writes the seed archives of the builder's fuzz target: small archives from
# the zippers at hand (plain, encrypted, AES-encrypted, streamed, with a
# comment; every password "pw", which the target's --verify is given) and
# hand-made reproducers of the faults the builder refuses.
#   tests/fuzz/make_mksfx_seeds.py OUTPUT_FOLDER
import io, os, shutil, struct, subprocess, sys, tempfile, zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def run(command, cwd):
    subprocess.run(command, cwd=cwd, shell=True, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# --- from real zippers ---
work = tempfile.mkdtemp()
src = os.path.join(work, "src")
os.makedirs(os.path.join(src, "sub"))
with open(os.path.join(src, "a.txt"), "wb") as f:
    f.write(b"alpha beta alpha beta alpha beta\n" * 3)
with open(os.path.join(src, "sub", "b.bin"), "wb") as f:
    f.write(bytes(range(40)))
open(os.path.join(src, "empty"), "wb").close()
for path in ("a.txt", "sub/b.bin", "empty", "sub", "."):
    os.utime(os.path.join(src, path), (1262347200, 1262347200))

zippers = {
    "zip9": "zip -q -X -9 -r ../out.zip .",
    "zip0": "zip -q -X -0 -r ../out.zip .",
    "zip_encrypted": "zip -q -X -e -P pw -r ../out.zip .",
    "zip_streamed": "zip -q -X -r - . | cat > ../out.zip",
    "zip_comment": "echo note | zip -q -X -z -r ../out.zip .",
    "7z": "7z a -bd -tzip ../out.zip . > /dev/null",
    "7z_encrypted": "7z a -bd -tzip -ppw ../out.zip . > /dev/null",
    "7z_aes128": "7z a -bd -tzip -mem=AES128 -ppw ../out.zip . > /dev/null",
    "7z_aes256": "7z a -bd -tzip -mem=AES256 -ppw ../out.zip . > /dev/null",
    "bsdtar_aes256": "bsdtar --format zip --options zip:encryption=aes256 --passphrase pw -cf ../out.zip a.txt sub empty",
    "bsdtar": "bsdtar --format zip -cf ../out.zip a.txt sub empty",
}
for name, command in zippers.items():
    target = os.path.join(work, "out.zip")
    if os.path.exists(target):
        os.remove(target)
    try:
        run(command, src)
    except (subprocess.CalledProcessError, FileNotFoundError):
        continue
    with open(target, "rb") as f:
        save(name, f.read())

class Pipe(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)

import zipfile
for name, streamed in (("python", False), ("python_streamed", True)):
    buffer = io.BytesIO()
    target = Pipe(buffer) if streamed else buffer
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("a.txt", (2020, 1, 2, 3, 4, 6)), b"alpha beta " * 8)
        z.writestr(zipfile.ZipInfo("dir/", (2020, 1, 2, 3, 4, 6)), b"")
    save(name, buffer.getvalue())
shutil.rmtree(work)


# --- hand-made ---
def archive(entries, count=None):
    """entries: (name, data, method, uncompressed size, crc)"""
    local, central = b"", b""
    for name, data, method, size, crc in entries:
        offset = len(local)
        n = name.encode("latin-1")
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0x6000, 0x5821,
                             crc, len(data), size, len(n), 0) + n + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0x6000,
                               0x5821, crc, len(data), size, len(n), 0, 0, 0, 0, 0, offset) + n
    total = len(entries) if count is None else count
    return local + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, total, total,
                                         len(central), len(local), 0)


def stored(name, data):
    return (name, data, 0, len(data), zlib.crc32(data))


def deflated(name, data, tail=b""):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return (name, c.compress(data) + c.flush() + tail, 8, len(data), zlib.crc32(data))


hidden = archive([stored("setup.bat", b"format c:")])[:30 + 9 + 9]
save("hidden_after_stream", archive([deflated("setup.bat", b"echo harmless", hidden)]))
save("folder_with_data", archive([stored("docs/", hidden), stored("a.txt", b"a")]))
save("count_lowered", archive([stored("a.txt", b"a"), stored("b.txt", b"b"), stored("c.txt", b"c")], 1))
save("traversal", archive([stored("../up.txt", b"x")]))
save("device", archive([stored("sub/COM1 .txt", b"x")]))
renamed = bytearray(archive([stored("a.txt", b"a"), stored("b.txt", b"b")]))
renamed[30 + 5 + 1 + 30] = ord("x")
save("local_name_differs", bytes(renamed))
