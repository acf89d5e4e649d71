#!/usr/bin/env python3
"""Checks the calls between the stub's files as the linker sees them.

    python3 scripts/check_calls.py SRC_DIR OBJECT_DIR

OBJECT_DIR holds the native core's objects, one per source file, in folders
named like the rooms (the build's CMakeFiles/sfxcore.dir/src). For every
object, `nm` names the symbols it defines and the ones it leaves undefined;
an undefined symbol defined by another file of src/ is a call (or a use) of
that file. Two rules, the include check's rules for what includes cannot
see:

- A file calls only rooms below its own. A call to a room above (or beside,
  on the same level) is an upcall and fails unless the seam, core/seam.h,
  declares the function.
- No files call each other in a circle (A calls B, B calls A, directly or
  around several files), leaving out the calls through the seam.

The rooms and their order are scripts/check_layers.sh's; the emulation of
Win32 (platform/native) is the platform and is not checked.
"""
import collections
import os
import re
import subprocess
import sys

LEVELS = [
    ["startup"],
    ["ui", "extract"],
    ["resources"],
    ["crypt", "inflate"],
    ["core"],
    ["platform"],
]
SEAM = os.path.join("core", "seam.h")
LEVEL = {room: i for i, rooms in enumerate(LEVELS) for room in rooms}


def seam_functions(src):
    """The names the seam declares: each declaration's function name."""
    names = set()
    path = os.path.join(src, SEAM)
    if not os.path.exists(path):
        return names
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"//[^\n]*", "", text)
    for match in re.finditer(r"\b([A-Za-z_]\w*)\s*\([^;{)]*\)\s*;", text):
        names.add(match.group(1))
    return names


def symbols(obj):
    """(defined, undefined) symbol names of one object, demangled."""
    out = subprocess.run(["nm", "-C", obj], check=True, capture_output=True,
                         text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        match = re.match(r"^(?:[0-9a-f]+)?\s+([A-Za-z])\s(.+)$", line)
        if not match:
            continue
        kind, name = match.groups()
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBRVW":
            # Local (lower-case) symbols are file statics: they link nothing.
            defined.add(name)
    return defined, undefined


def function_name(symbol):
    """The bare name of a demangled symbol: `f(int)` -> `f`, `ns::v` -> `v`."""
    head = symbol.split("(", 1)[0]
    return head.rsplit("::", 1)[-1].strip()


def main():
    src, objdir = sys.argv[1], sys.argv[2]
    seam = seam_functions(src)
    owner = {}  # symbol -> file that defines it
    needs = {}  # file -> undefined symbols
    for room in sorted(os.listdir(objdir)):
        if room == "platform":
            continue
        for base, _, names in os.walk(os.path.join(objdir, room)):
            for name in sorted(names):
                if not name.endswith(".o"):
                    continue
                obj = os.path.join(base, name)
                rel = os.path.relpath(obj, objdir)[: -len(".o")]
                # An object whose source is gone is left over from an older
                # tree: it links nothing.
                if not os.path.exists(os.path.join(src, rel)):
                    continue
                defined, undefined = symbols(obj)
                for symbol in defined:
                    owner[symbol] = rel
                needs[rel] = undefined

    status = 0
    calls = collections.defaultdict(set)  # file -> files it calls, seam aside
    upcalls = 0
    for caller, undefined in sorted(needs.items()):
        from_room = caller.split(os.sep, 1)[0]
        for symbol in sorted(undefined):
            callee = owner.get(symbol)
            if callee is None or callee == caller:
                continue
            to_room = callee.split(os.sep, 1)[0]
            through_seam = function_name(symbol) in seam
            if to_room != from_room and LEVEL[to_room] <= LEVEL[from_room]:
                if through_seam:
                    upcalls += 1
                else:
                    where = "beside" if LEVEL[to_room] == LEVEL[from_room] else "above"
                    print(f"UPCALL: {caller} uses {symbol} of {callee} "
                          f"({to_room} is {where} {from_room}) outside {SEAM}",
                          file=sys.stderr)
                    status = 1
            if not through_seam:
                calls[caller].add(callee)

    for group in find_circles(calls):
        print("CIRCLE of files calling each other: " + ", ".join(group), file=sys.stderr)
        status = 1
    if status == 0:
        print(f"Every call between files points down: {len(needs)} files, "
              f"{upcalls} calls up through {SEAM}, no circle")
    return status


def find_circles(calls):
    """The circles of the call graph: each group of files that reach each
    other (Tarjan's strongly connected components of two or more files)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    sys.setrecursionlimit(10000)

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(calls.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(calls):
        if node not in index:
            visit(node)
    return groups


if __name__ == "__main__":
    sys.exit(main())
