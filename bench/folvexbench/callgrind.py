"""Reading callgrind's output files: each function's own instructions, the
calls between functions, and which part of the program a function is in."""

import glob
import os
import subprocess

from .common import REPO

# Parts of the native build a function can be in.
CORE = "core"          # the stub's own logic (src/, less the emulation)
EMULATION = "emulation"  # src/platform/native: the Win32 stand-ins
DRIVER = "driver"      # bench/driver: start-up of the bench program
OTHER = "other"        # C library, C++ runtime, loader, PLT stubs

NATIVE_DIR = "src/platform/native/"


class Profile:
    """One callgrind output file: functions[id] = [name, file, own Ir];
    arcs = [(caller id, callee id, calls, inclusive Ir)]; total Ir."""

    def __init__(self):
        self.functions = {}
        self.arcs = []
        self.total = 0


def _named(table, value):
    """Resolves callgrind's name compression: "(12) name" defines id 12,
    "(12)" refers to it."""
    value = value.strip()
    if value.startswith("("):
        key, _, rest = value.partition(")")
        key = key[1:]
        if rest.strip():
            table[key] = rest.strip()
        return key, table.get(key, "???")
    return value, value


def read_profile(path):
    profile = Profile()
    files = {}
    names = {}
    current = None
    current_file = "???"
    callee = None
    callee_file = None
    pending = None  # (callee id, calls) until the call's cost line
    with open(path, errors="replace") as f:
        for line in f:
            first = line[:1]
            if first.isdigit() or first in "+-*":
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if pending:
                    profile.arcs.append((current, pending[0], pending[1], cost))
                    pending = None
                elif current is not None:
                    profile.functions[current][2] += cost
                continue
            key, sep, value = line.rstrip("\n").partition("=")
            if not sep:
                if line.startswith("totals:") or line.startswith("summary:"):
                    profile.total = max(profile.total, int(line.split()[1]))
                continue
            if key == "fl":
                current_file = _named(files, value)[1]
            elif key in ("fi", "fe"):
                _named(files, value)  # inlined code: its cost stays with the function
            elif key == "fn":
                current, name = _named(names, value)
                entry = profile.functions.setdefault(current, [name, current_file, 0])
                entry[0], entry[1] = name, current_file
            elif key in ("cfi", "cfl"):
                callee_file = _named(files, value)[1]
            elif key == "cfn":
                callee, name = _named(names, value)
                profile.functions.setdefault(callee, [name, callee_file or current_file, 0])
            elif key == "calls":
                pending = (callee, int(value.split()[0]))
                callee_file = None
    return profile


def defined_functions(build_dir):
    """(emulation names, core names): functions the native build defines,
    by the object files of the core library, as callgrind names them."""
    objects = os.path.join(build_dir, "CMakeFiles", "sfxcore.dir")
    emulation, core = set(), set()
    for path in glob.glob(os.path.join(objects, "**", "*.o"), recursive=True):
        out = subprocess.run(["nm", "-C", "--defined-only", path], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
        names = emulation if "/src/platform/native/" in path else core
        for line in out.splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] in "TtWw":
                names.add(parts[2])
    # Inline functions both sides define (none today) count as neither.
    both = emulation & core
    return emulation - both, core - both


def classify(profile, emulation_names, core_names):
    """{function id: part}: by the symbols the core library's objects define,
    else by the function's source file."""
    parts = {}
    for key, (name, path, _) in profile.functions.items():
        if name in emulation_names:
            parts[key] = EMULATION
        elif name in core_names:
            parts[key] = CORE
        elif path.startswith(os.path.join(REPO, NATIVE_DIR)):
            parts[key] = EMULATION
        elif path.startswith(os.path.join(REPO, "src") + "/"):
            parts[key] = CORE
        elif path.startswith(os.path.join(REPO, "bench", "driver") + "/"):
            parts[key] = DRIVER
        else:
            parts[key] = OTHER
    return parts


def instructions_of(profile, parts, wanted):
    """Instructions of one part: its functions' own, plus everything the
    C library and runtime do for it (calls from the part into OTHER)."""
    own = sum(ir for key, (_, _, ir) in profile.functions.items() if parts[key] == wanted)
    helped = sum(ir for caller, callee, _, ir in profile.arcs
                 if parts.get(caller) == wanted and parts.get(callee) == OTHER)
    return own + helped


def calls_between(profile, parts, caller_part, callee_part):
    """{callee's short name: calls} over every call from one part into another."""
    counts = {}
    for caller, callee, calls, _ in profile.arcs:
        if parts.get(caller) == caller_part and parts.get(callee) == callee_part:
            name = short_name(profile.functions[callee][0])
            counts[name] = counts.get(name, 0) + calls
    return counts


def short_name(name):
    """'ns::Name(args) [clone .x]' -> 'ns::Name'."""
    name = name.split(" [")[0]
    if name.endswith(")"):
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(name[i], 0)
            if depth == 0:
                name = name[:i]
                break
    return name.replace("(anonymous namespace)::", "")


def top_functions(profile, parts, count=12):
    """The functions with the most instructions of their own, with their part."""
    ranked = sorted(profile.functions.items(), key=lambda kv: -kv[1][2])[:count]
    result = []
    for key, (name, path, ir) in ranked:
        where = path
        if where.startswith(REPO + "/"):
            where = where[len(REPO) + 1:]
        elif where.startswith("./") or where.startswith("/usr/"):
            where = "libc" if "sysdeps" in where or "malloc" in where or "dirent" in where \
                else os.path.basename(where)
        result.append({"function": "%s:%s" % (where, short_name(name)), "ir": ir,
                       "part": parts[key]})
    return result
