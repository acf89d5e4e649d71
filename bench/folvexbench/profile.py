"""--profile: instruction counts (callgrind) and system calls (strace) instead
of timings."""

import json
import os
import re
import shutil
import subprocess
import sys

from .common import CORPUS_TITLES, REPO, log
from .corpora import compare
from .runners import command_for


def short_function(text):
    """'/repo/src/x/y.cpp:ns::Name(args) [bin]' -> 'src/x/y.cpp:ns::Name'."""
    text = text.split(" [")[0]
    if text.endswith(")"):
        depth = 0
        for i in range(len(text) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(text[i], 0)
            if depth == 0:
                text = text[:i]
                break
    text = text.replace("(anonymous namespace)::", "")
    where, _, function = text.partition(":")
    if where.startswith(REPO + "/"):
        where = where[len(REPO) + 1:]
    elif where.startswith("./") or where.startswith("/usr/"):
        where = "libc" if "sysdeps" in where or "malloc" in where or "dirent" in where \
            else os.path.basename(where)
    return where + ":" + function


CALLGRIND_LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(\S.*)$")


def callgrind_top(path, count=12):
    """Total instructions and the functions with the most of their own."""
    out = subprocess.run(["callgrind_annotate", "--inclusive=no", path], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
    total = None
    top = []
    for line in out.splitlines():
        if line.startswith("-- Auto-annotated") or len(top) >= count:
            break
        match = CALLGRIND_LINE.match(line)
        if not match:
            continue
        ir = int(match.group(1).replace(",", ""))
        if match.group(2).startswith("PROGRAM TOTALS"):
            total = ir
        else:
            top.append({"function": short_function(match.group(2)), "ir": ir})
    return total, top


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
    """{syscall: calls} from strace -c, or None without strace."""
    if not shutil.which("strace"):
        return None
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


def profile(names, paths, expected, corpora, work, bin_dir):
    """Instruction counts (callgrind) and system calls (strace) of one native
    extraction per corpus, with unzip's system calls beside them."""
    if not shutil.which("valgrind"):
        sys.exit("bench: --profile needs valgrind")
    root = os.path.join(work, "profile")
    os.makedirs(root, exist_ok=True)
    out_dir = os.path.join(work, "out", "profile")
    report = {}
    failed = False
    for name in names:
        entry = {}
        if os.path.exists(out_dir):
            shutil.rmtree(out_dir)
        os.makedirs(out_dir)
        data = os.path.join(root, name + ".callgrind")
        log("profiling %s under callgrind ..." % name)
        result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + data,
                                 os.path.join(bin_dir, "sfxbench"), paths[name]["exe64"], out_dir],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        problem = "exit status %d" % result.returncode if result.returncode else \
            compare(expected[name], out_dir)
        if problem:
            log("bench: profile run on %s FAILED: %s" % (name, problem))
            failed = True
            continue
        total, top = callgrind_top(data)
        entry["instructions"] = total
        entry["instructions_per_byte"] = round(total / corpora[name]["bytes"], 2) if total else None
        entry["top"] = top
        for tool in ("unzip", "7z"):
            shutil.rmtree(out_dir)
            os.makedirs(out_dir)
            total = callgrind_total(command_for(tool, paths[name], out_dir, bin_dir),
                                    os.path.join(root, "%s-%s.callgrind" % (name, tool)))
            if total is not None and not compare(expected[name], out_dir):
                entry["instructions_" + tool] = total
        for tool in ("native", "unzip"):
            shutil.rmtree(out_dir)
            os.makedirs(out_dir)
            counts = syscall_counts(command_for(tool, paths[name], out_dir, bin_dir),
                                    os.path.join(root, "%s-%s.strace" % (name, tool)))
            if counts is not None:
                entry["syscalls_" + tool] = counts
        report[name] = entry
    if os.path.exists(out_dir):
        shutil.rmtree(out_dir)
    with open(os.path.join(root, "profile.json"), "w") as f:
        json.dump(report, f, indent=2)
    for name, entry in report.items():
        files = corpora[name]["files"]
        print("\n%s: %s instructions, %.2f per output byte (callgrind)"
              % (CORPUS_TITLES[name], format(entry["instructions"], ","),
                 entry["instructions_per_byte"]))
        others = ["%s %s (%.2f of native's)" % (tool, format(entry[key], ","),
                                                 entry[key] / entry["instructions"])
                  for tool, key in (("unzip", "instructions_unzip"), ("7z", "instructions_7z"))
                  if key in entry]
        if others:
            print("  same extraction: " + ", ".join(others))
        for item in entry["top"]:
            print("  %5.1f%%  %s" % (100.0 * item["ir"] / entry["instructions"], item["function"]))
        for tool in ("native", "unzip"):
            counts = entry.get("syscalls_" + tool)
            if not counts:
                continue
            busiest = sorted(counts.items(), key=lambda kv: -kv[1])[:6]
            print("  system calls, %s: %.1f per file (%s)"
                  % (tool, sum(counts.values()) / files,
                     ", ".join("%s %.1f" % (k, v / files) for k, v in busiest)))
    print("\nwrote %s" % root, flush=True)
    return 1 if failed else 0
