"""What the bench builds or finds beside the main build: the -Os native
build, the Windows peer run under Wine, and the 32-bit Wine runner."""

import os
import subprocess

from .common import REPO, log

# The product is built with -Os; the native tree's -O2 flatters the core's
# instruction counts. This build takes the stub's code-shaping flags, plus -g
# so that callgrind can name the core's functions.
OS_BUILD_FLAGS = "-Os -g -DNDEBUG -fno-exceptions -fno-rtti -fno-threadsafe-statics " \
                 "-fno-stack-protector"


def ensure_os_build(folder):
    """Configures (every time, so changed flags take effect) and builds
    sfxbench in `folder` with the product's -Os; returns its bin/ folder, or
    None when the build fails."""
    if not os.path.isfile(os.path.join(folder, "CMakeCache.txt")):
        log("configuring the -Os native bench build in %s ..." % folder)
    result = subprocess.run(
        ["cmake", "-S", REPO, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=MinSizeRel",
         "-DCMAKE_CXX_FLAGS_MINSIZEREL=" + OS_BUILD_FLAGS,
         "-DSFX_BUILD_STUBS=OFF", "-DSFX_BUILD_TESTS=OFF"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if result.returncode != 0:
        log("bench: -Os build not configured: %s"
            % result.stderr.decode("utf-8", "replace").strip()[-500:])
        return None
    result = subprocess.run(["cmake", "--build", folder, "--target", "sfxbench", "--", "-j2"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        log("bench: -Os build failed:\n%s" % result.stdout.decode("utf-8", "replace")[-2000:])
        return None
    return os.path.join(folder, "bin")


# The peers bench/peers.sh can build, in the order it tries them, with the
# command line of an unattended extraction (archive, output folder: Windows
# paths).
PEERS = {
    "unzip.exe": lambda archive, out: ["-qo", archive, "-d", out],
    "miniunz.exe": lambda archive, out: ["-x", "-o", archive, "-d", out],
}


def ensure_peer(folder):
    """Path of the Windows peer in `folder`, built by bench/peers.sh when
    missing; None when it cannot be built."""
    for name in PEERS:
        if os.path.isfile(os.path.join(folder, name)):
            return os.path.join(folder, name)
    log("building the Windows peer into %s (bench/peers.sh) ..." % folder)
    with open(os.path.join(os.path.dirname(folder), "peers.log"), "w") as errors:
        result = subprocess.run(["bash", os.path.join(REPO, "bench", "peers.sh"), folder],
                                stdout=subprocess.PIPE, stderr=errors)
    path = result.stdout.decode("utf-8", "replace").strip()
    if result.returncode != 0 or not os.path.isfile(path):
        log("bench: no Windows peer (see %s)" % os.path.join(os.path.dirname(folder), "peers.log"))
        return None
    return path


def wine32_ready(script):
    """(ready, note): whether `script check` passes."""
    shown = os.path.relpath(script, REPO) if script.startswith(REPO + "/") else script
    if not os.path.isfile(script):
        return False, "%s is not there" % shown
    try:
        result = subprocess.run(["bash", script, "check"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, timeout=300)
    except subprocess.TimeoutExpired:
        return False, "%s check did not answer" % shown
    if result.returncode != 0:
        reason = result.stderr.decode("utf-8", "replace").strip().splitlines()
        return False, "%s check failed%s" % (shown, (": " + reason[-1]) if reason else "")
    return True, None


FLOOR_CROSS = "x86_64-w64-mingw32-gcc"


def ensure_floors(folder):
    """Builds the two floor programs of the Wine runs into `folder` (every
    time: they take a moment): the windowed floor, a dialog that appears and
    ends, built like the stub; and a console program that does nothing, built
    like an ordinary C program. Returns {"floor": path, "noop": path}, or None
    when they cannot be built."""
    sources = os.path.join(REPO, "bench", "floor")
    os.makedirs(folder, exist_ok=True)
    floor = os.path.join(folder, "floor.exe")
    noop = os.path.join(folder, "noop.exe")
    commands = [
        [FLOOR_CROSS, "-Os", "-s", "-nostartfiles", "-e", "FloorStart", "-mwindows", "-o", floor,
         os.path.join(sources, "window.c"), "-lkernel32", "-luser32"],
        [FLOOR_CROSS, "-O2", "-s", "-o", noop, os.path.join(sources, "noop.c")],
    ]
    for command in commands:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            log("bench: floor program not built: %s"
                % result.stdout.decode("utf-8", "replace").strip()[-500:])
            return None
    return {"floor": floor, "noop": noop}
