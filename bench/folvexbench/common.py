"""What every part of the bench shares: where things are, the corpus shapes,
the names of corpora and extractors, logging."""

import os
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR_VERSION = 1  # bump when the corpora change, so old ones are remade
MIB = 1 << 20
STUB32_TARGET = 32 * 1024
WINE = "/usr/lib/wine/wine64"
# How a run starts it: with a fixed address layout (see scripts/wine_desktop.sh).
WINE_RUN = ["setarch", "-R", WINE]
WINE_TIMEOUT = 600
WINE32_TIMEOUT = 3600  # every instruction of 32-bit Wine is emulated

# Corpus sizes: (a) text-like data in a few large files, (b) many small
# files over many folders, (c) incompressible data, which zip stores.
FULL = {
    "text": {"files": 4, "bytes": 128 * MIB},
    "small": {"files": 20000, "folders": 200, "min": 1024, "max": 8192},
    "random": {"files": 4, "bytes": 64 * MIB},
    "tiny": {"files": 1, "bytes": 1024},
    "reps": 5,
    "warmup": 1,
}
QUICK = {
    "text": {"files": 2, "bytes": 8 * MIB},
    "small": {"files": 1000, "folders": 10, "min": 1024, "max": 8192},
    "random": {"files": 2, "bytes": 4 * MIB},
    "tiny": {"files": 1, "bytes": 1024},
    "reps": 1,
    "warmup": 0,
}
CORPUS_TITLES = {
    "text": "(a) text-like, few large files",
    "small": "(b) small files in folders",
    "random": "(c) incompressible (stored)",
    "tiny": "(d) a tiny archive: one 1 KiB file",
}
# Each of (a) to (c) also runs under Wine at half its size, for the cost per
# MB (the slope between the two sizes); the half holds the first half of the
# corpus's files.
HALF = "-half"
TOOL_TITLES = {
    "native": "sfx core (native)",
    "unzip": "Info-ZIP unzip",
    "7z": "7z",
    "wine": "sfxstub64 (Wine)",
    "wine-peer": "Windows peer (Wine)",  # named after the peer built
    "wine32": "sfxstub32 (Wine, emulated)",
    "floor": "windowed floor (Wine)",
    "noop": "console no-op (Wine)",
}
# Runs that extract nothing: the floors the Wine figures are measured from.
FLOOR_TOOLS = ("floor", "noop")
FIXED_MTIME = 1262347200  # 2010-01-01 12:00 UTC: zips come out the same


def log(text):
    print(text, file=sys.stderr, flush=True)


def run_checked(command, **kwargs):
    result = subprocess.run(command, **kwargs)
    if result.returncode != 0:
        sys.exit("bench: %s failed with status %d" % (" ".join(command), result.returncode))
