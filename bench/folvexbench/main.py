"""Extraction benchmark: the stub's core against Info-ZIP unzip and 7z.

Makes three deterministic corpora, zips each with Info-ZIP zip, builds a
self-extractor from each zip with mksfx, then times every extractor into a
fresh folder (a warm-up, then N timed runs), checking each output against the
corpus before its time counts. Prints one table and writes results.json and
throughput.png next to the corpora.

This reports figures; it never fails on speed. It exits nonzero only when an
extraction failed or produced wrong output, or a needed tool is missing.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import subprocess
import sys

from .chart import draw_chart
from .common import (CORPUS_TITLES, FULL, QUICK, REPO, TOOL_TITLES, WINE, log,
                     run_checked)
from .corpora import ensure_corpus
from .profile import profile
from .report import format_table, summarise, targets
from .runners import Wine, measure


def tool_version(command):
    try:
        out = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=60).stdout.decode("utf-8", "replace")
    except (OSError, subprocess.TimeoutExpired):
        return None
    for line in out.splitlines():
        if line.strip():
            return line.strip()
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="small corpora, one run each (a smoke test)")
    parser.add_argument("--no-wine", action="store_true", help="leave out the stub under Wine")
    parser.add_argument("--build-dir", default="build",
                        help="build whose bin/ holds mksfx, sfxbench and the stubs (default build)")
    parser.add_argument("--work-dir", default=None,
                        help="where corpora and results go (default build/bench, "
                             "build/bench/quick with --quick)")
    parser.add_argument("--reps", type=int, default=None, help="timed runs per extractor")
    parser.add_argument("--corpus", action="append", choices=list(CORPUS_TITLES),
                        help="only this corpus (repeatable)")
    parser.add_argument("--tool", action="append", choices=list(TOOL_TITLES),
                        help="only this extractor (repeatable)")
    parser.add_argument("--profile", action="store_true",
                        help="no timings: instruction counts (callgrind) and system calls "
                             "(strace) of one native run per corpus, into <work>/profile")
    args = parser.parse_args()

    sizes = QUICK if args.quick else FULL
    reps = args.reps if args.reps else sizes["reps"]
    warmup = sizes["warmup"]
    build_dir = os.path.abspath(os.path.join(REPO, args.build_dir))
    bin_dir = os.path.join(build_dir, "bin")
    work = args.work_dir or os.path.join("build", "bench", "quick" if args.quick else "")
    work = os.path.abspath(os.path.join(REPO, work))
    corpus_root = os.path.join(work, "corpus")
    image_root = os.path.join(work, "images")
    out_root = os.path.join(work, "out")
    for d in (corpus_root, image_root, out_root):
        os.makedirs(d, exist_ok=True)

    tools = args.tool or ["native", "unzip", "7z", "wine"]
    if args.no_wine and "wine" in tools:
        tools.remove("wine")
    names = args.corpus or list(CORPUS_TITLES)

    needed = {"mksfx": os.path.join(bin_dir, "mksfx"),
              "sfxstub64.exe": os.path.join(bin_dir, "sfxstub64.exe")}
    if "native" in tools:
        needed["sfxbench"] = os.path.join(bin_dir, "sfxbench")
    missing = [k for k, v in needed.items() if not os.path.isfile(v)]
    for program in ("zip", "unzip", "7z", "/usr/bin/time") + (("xvfb-run", WINE) if "wine" in tools else ()):
        if not shutil.which(program):
            missing.append(program)
    if missing:
        sys.exit("bench: missing %s (build with: bash scripts/build.sh)" % ", ".join(missing))

    load_before = os.getloadavg()[0]
    corpora = {}
    paths = {}
    expected = {}
    for name in names:
        folder, zip_path, files = ensure_corpus(name, sizes[name], corpus_root, image_root)
        exe = os.path.join(image_root, name + ".exe")
        run_checked([needed["mksfx"], "--stub", needed["sfxstub64.exe"], "-o", exe, zip_path],
                    stdout=subprocess.DEVNULL)
        paths[name] = {"zip": zip_path, "exe64": exe}
        expected[name] = files
        corpora[name] = {"files": len(files), "bytes": sum(s for s, _ in files.values()),
                         "zip_bytes": os.path.getsize(zip_path),
                         "exe_bytes": os.path.getsize(exe)}

    if args.profile:
        return profile(names, paths, expected, corpora, work, bin_dir)

    wine = Wine(os.path.join(REPO, "build", "bench", "wineprefix"))
    results = {name: {} for name in names}
    failed = False
    try:
        if "wine" in tools and not wine.start():
            log("bench: the Wine display or prefix could not be set up")
            failed = True
            tools.remove("wine")
        for name in names:
            for tool in tools:
                record = measure(tool, name, paths[name], expected[name], out_root, bin_dir,
                                 reps, warmup, wine)
                results[name][tool] = record
                failed = failed or not record["ok"]
    finally:
        wine.stop()
    load_after = os.getloadavg()[0]

    stub32 = os.path.join(bin_dir, "sfxstub32.exe")
    stub32_size = os.path.getsize(stub32) if os.path.isfile(stub32) else None
    summarise(results, corpora, tools)
    report = {
        "mode": "quick" if args.quick else "full",
        "date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
        "reps": reps,
        "warmup": warmup,
        "host": {"cpus": os.cpu_count(), "load_before": round(load_before, 2),
                 "load_after": round(load_after, 2), "kernel": platform.release()},
        "versions": {"zip": tool_version(["zip", "-v"]), "unzip": tool_version(["unzip", "-v"]),
                     "7z": tool_version(["7z", "i"]),
                     "wine": tool_version([WINE, "--version"]) if "wine" in tools else None},
        "build_dir": build_dir,
        "tools": tools,
        "corpora": corpora,
        "results": results,
        "stub32_bytes": stub32_size,
    }
    report["targets"] = targets(results, stub32_size)
    print(format_table(report), flush=True)
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump(report, f, indent=2)
    chart = os.path.join(work, "throughput.png")
    if draw_chart(report, chart):
        log("wrote %s and %s" % (os.path.join(work, "results.json"), chart))
