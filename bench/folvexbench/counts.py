"""Figures that do not depend on load: instructions per output MB (callgrind)
of the stub's core, with the emulation left out, and of unzip and 7z; the
Win32 calls the core makes (the same a Windows run makes) beside unzip's and
7z's system calls (strace). Every counted run's output is checked."""

import os
import shutil
import subprocess

from . import callgrind
from .corpora import compare
from .runners import command_for

# Native stand-ins for parts of the user interface, by the Win32 calls the
# real ones make in an unattended run (no dialog): the drain peeks at the
# queue once when it is empty, the status line only formats its text, the
# interim main dialog makes none of its own.
STAND_INS = {
    "PumpMessagesCheckAbort": ["PeekMessageA"],
    "ShowFileNameStatus": ["wsprintfA"],
    "RunMainDialog": [],
    "RegisterMeterClass": ["LoadCursorA", "RegisterClassA"],
    "CreateDialogFont": ["CreateFontA"],
}

# Calls a real system answers without entering the kernel (or the
# wineserver): string and heap helpers, conversions, values read from the
# process's own memory. Every other call does.
USER_MODE_CALLS = {
    "lstrlenA", "lstrcpyA", "lstrcpynA", "lstrcatA", "lstrcmpiA", "wsprintfA", "CharNextA",
    "OemToCharBuffA", "DosDateTimeToFileTime", "LocalFileTimeToFileTime",
    "LocalAlloc", "LocalFree", "GlobalAlloc", "GlobalLock", "GlobalUnlock", "GlobalFree",
    "GlobalHandle", "GetACP", "GetVersion", "GetProcAddress", "GetCurrentDirectoryA",
    "GetModuleFileNameA",
}


def win32_calls(stand_in_calls):
    """{Win32 call: count} from the counted calls into the emulation."""
    calls = {}
    for name, count in stand_in_calls.items():
        for real in STAND_INS.get(name, [name]):
            calls[real] = calls.get(real, 0) + count
    return calls


def system_calls_of(calls):
    """The part of a {Win32 call: count} that reaches the system."""
    return {k: v for k, v in calls.items() if k not in USER_MODE_CALLS}


def fresh(folder):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)


def read_call_records(path):
    records = {}
    with open(path) as f:
        for line in f:
            name, _, count = line.rpartition(" ")
            records[name] = int(count)
    return records


def count_core(tag, image, expected, bin_dir, build_dir, root, out_dir):
    """One native extraction under callgrind. Returns (figures, problem)."""
    data = os.path.join(root, tag + ".callgrind")
    records = os.path.join(root, tag + ".records")
    fresh(out_dir)
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + data,
                             os.path.join(bin_dir, "sfxbench"), "--call-records", records,
                             image, out_dir],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    problem = "exit status %d" % result.returncode if result.returncode else \
        compare(expected, out_dir)
    if problem:
        return None, problem
    profile = callgrind.read_profile(data)
    emulation, core = callgrind.defined_functions(build_dir)
    parts = callgrind.classify(profile, emulation, core)
    into_emulation = callgrind.calls_between(profile, parts, callgrind.CORE, callgrind.EMULATION)
    figures = {
        "core_ir": callgrind.instructions_of(profile, parts, callgrind.CORE),
        "emulation_ir": callgrind.instructions_of(profile, parts, callgrind.EMULATION),
        "total_ir": profile.total,
        "win32_calls": win32_calls(into_emulation),
        "top": callgrind.top_functions(profile, parts),
    }
    # The emulation's own records of the calls it keeps them for must agree
    # with the calls counted into it.
    mismatches = ["%s: records %d, counted %d" % (name, count, into_emulation.get(name, 0))
                  for name, count in read_call_records(records).items()
                  if count != into_emulation.get(name, 0)]
    figures["records_agree"] = not mismatches
    figures["records_mismatch"] = mismatches
    return figures, None


def callgrind_total(command, pattern):
    """Instructions of command and every program it starts, or None."""
    folder = os.path.dirname(pattern)
    stem = os.path.basename(pattern)
    for old in os.listdir(folder):
        if old.startswith(stem + "."):
            os.remove(os.path.join(folder, old))
    result = subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                             "--callgrind-out-file=%s.%%p" % pattern] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        return None
    total = 0
    for name in os.listdir(folder):
        if name.startswith(stem + "."):
            with open(os.path.join(folder, name)) as f:
                for line in f:
                    if line.startswith("totals:"):
                        total += int(line.split()[1])
    return total


def syscall_counts(command, report_path):
    """{syscall: calls} from strace -c, or None when the command failed."""
    result = subprocess.run(["strace", "-c", "-f", "-o", report_path] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        return None
    counts = {}
    with open(report_path) as f:
        for line in f:
            parts = line.split()
            # % time, seconds, usecs/call, calls, [errors,] syscall
            if len(parts) >= 5 and parts[3].isdigit() and not line.startswith("100.00"):
                counts[parts[-1]] = int(parts[3])
    return counts


def count_corpus(name, paths, expected, native_builds, root, out_dir):
    """Every count for one corpus. native_builds: [(label, bin dir, build
    dir)], the first of them also giving the Win32 calls. Returns
    (entry, problems)."""
    entry = {"core": {}}
    problems = []
    for label, bin_dir, build_dir in native_builds:
        figures, problem = count_core("%s-native-%s" % (name, label), paths["exe64"], expected,
                                      bin_dir, build_dir, root, out_dir)
        if problem:
            problems.append("native (%s) under callgrind: %s" % (label, problem))
            continue
        entry["core"][label] = figures
    for tool in ("unzip", "7z"):
        fresh(out_dir)
        total = callgrind_total(command_for(tool, paths, out_dir, None),
                                os.path.join(root, "%s-%s.callgrind" % (name, tool)))
        problem = "failed" if total is None else compare(expected, out_dir)
        if problem:
            problems.append("%s under callgrind: %s" % (tool, problem))
            continue
        entry["ir_" + tool] = total
    for tool in ("native", "unzip", "7z") if shutil.which("strace") else ():
        fresh(out_dir)
        bin_dir = native_builds[0][1]
        counts = syscall_counts(command_for(tool, paths, out_dir, bin_dir),
                                os.path.join(root, "%s-%s.strace" % (name, tool)))
        problem = "failed" if counts is None else compare(expected, out_dir)
        if problem:
            problems.append("%s under strace: %s" % (tool, problem))
            continue
        entry["syscalls_" + tool] = counts
    if os.path.exists(out_dir):
        shutil.rmtree(out_dir)
    return entry, problems
