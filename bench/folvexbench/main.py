"""Extraction benchmark: the stub's core against Info-ZIP unzip and 7z, and
the stub under Wine against a Windows build of a peer under the same Wine.

Makes three deterministic corpora, zips each with Info-ZIP zip, builds a
self-extractor from each zip with mksfx, then times every extractor into a
fresh folder (warm-ups, then N timed runs, the extractors taking turns),
checking each output against the corpus before its time counts. Then counts
what does not depend on load: instructions per output MB (callgrind) of the
stub's core with the emulation left out, on this build and on an -Os build
like the product's, beside unzip's and 7z's; the Win32 calls the core makes
beside unzip's and 7z's system calls (strace). Prints the tables and writes
results.json and throughput.png next to the corpora.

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
import zipfile

from . import builds
from .chart import draw_chart
from .common import (CORPUS_TITLES, FLOOR_TOOLS, FULL, HALF, QUICK, REPO, TOOL_TITLES, WINE,
                     log, run_checked)
from .corpora import ensure_corpus, ensure_half
from .counts import count_corpus
from .profile import print_profile
from .report import (floor_figures, format_counts, name_causes, format_table, summarise, summarise_counts,
                     targets)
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


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="small corpora, one run each (a smoke test)")
    parser.add_argument("--no-wine", action="store_true",
                        help="leave out every run under Wine")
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
    parser.add_argument("--no-counts", action="store_true",
                        help="timings only: no callgrind or strace counts")
    parser.add_argument("--profile", action="store_true",
                        help="no timings: the counts alone, with the busiest functions and "
                             "calls, into <work>/profile")
    parser.add_argument("--os-build-dir", default=os.path.join("build", "bench", "os"),
                        help="the -Os native build the counts use (default build/bench/os; "
                             "configured and built when needed)")
    parser.add_argument("--peer-dir", default=os.path.join("build", "bench", "peers"),
                        help="where bench/peers.sh puts the Windows peer (default "
                             "build/bench/peers; built when missing)")
    parser.add_argument("--wine32-script", default=os.path.join("scripts", "wine32.sh"),
                        help="runner of 32-bit Windows programs (check / run EXE ARGS); "
                             "sfxstub32 runs are left out unless its check passes")
    return parser.parse_args()


def add_image(name, zip_path, files, image_root, image32_root, needed, with_stub32, corpora,
              paths, expected):
    exe = os.path.join(image_root, name + ".exe")
    run_checked([needed["mksfx"], "--stub", needed["sfxstub64.exe"], "-o", exe, zip_path],
                stdout=subprocess.DEVNULL)
    paths[name] = {"zip": zip_path, "exe64": exe}
    if with_stub32:
        exe32 = os.path.join(image32_root, name + ".exe")
        run_checked([needed["mksfx"], "--stub", needed["sfxstub32.exe"], "-o", exe32, zip_path],
                    stdout=subprocess.DEVNULL)
        paths[name]["exe32"] = exe32
    expected[name] = files
    with zipfile.ZipFile(zip_path) as archive:
        entries = len(archive.infolist())
    corpora[name] = {"files": len(files), "entries": entries,
                     "bytes": sum(s for s, _ in files.values()),
                     "zip_bytes": os.path.getsize(zip_path),
                     "exe_bytes": os.path.getsize(exe)}


def prepare_corpora(names, sizes, work, needed, with_stub32, halves):
    """Corpora, zips and images, with the half-size ones under Wine when
    `halves`; returns (corpora, paths, expected)."""
    corpus_root = os.path.join(work, "corpus")
    image_root = os.path.join(work, "images")
    image32_root = os.path.join(work, "images32")
    for d in (corpus_root, image_root, image32_root):
        os.makedirs(d, exist_ok=True)
    corpora, paths, expected = {}, {}, {}
    for name in names:
        folder, zip_path, files = ensure_corpus(name, sizes[name], corpus_root, image_root)
        add_image(name, zip_path, files, image_root, image32_root, needed, with_stub32, corpora,
                  paths, expected)
        if halves and name != "tiny":
            half_zip, half_files = ensure_half(name, folder, files, image_root)
            add_image(name + HALF, half_zip, half_files, image_root, image32_root, needed, False,
                      corpora, paths, expected)
    return corpora, paths, expected


def tools_for(name, tools):
    """The half-size corpora and the tiny archive are there for the Wine
    figures: only the Wine runs of the stub, the peer and the floors."""
    if name.endswith(HALF) or name == "tiny":
        return [t for t in tools if t in ("wine", "wine-peer") + FLOOR_TOOLS]
    return tools


def run_counts(names, paths, expected, build_dir, os_build, work, folder_name):
    """Counts of every corpus, in <work>/<folder_name>; (counts, notes, failed)."""
    root = os.path.join(work, folder_name)
    os.makedirs(root, exist_ok=True)
    native_builds = [("O2", os.path.join(build_dir, "bin"), build_dir)]
    notes = []
    os_bin = builds.ensure_os_build(os_build)
    if os_bin:
        native_builds.append(("Os", os_bin, os_build))
    else:
        notes.append("no -Os build: core instructions of the -O2 build only")
    counts = {}
    failed = False
    for name in names:
        log("counting %s under callgrind and strace ..." % name)
        entry, problems = count_corpus(name, paths[name], expected[name], native_builds, root,
                                       os.path.join(work, "out", "counts"))
        for problem in problems:
            log("bench: count on %s FAILED: %s" % (name, problem))
        failed = failed or bool(problems)
        counts[name] = entry
    with open(os.path.join(root, "counts.json"), "w") as f:
        json.dump(counts, f, indent=2)
    return counts, notes, failed


def decoder_ratio(bin_dir, corpus_root):
    """bench_inflate on the text corpus's first file:
    {"zlib": {level: ratio}, "libdeflate": {level: ratio}} (ours over theirs)."""
    program = os.path.join(bin_dir, "bench_inflate")
    sample = os.path.join(corpus_root, "text", "part1.txt")
    if not os.path.isfile(program) or not os.path.isfile(sample):
        return None
    log("decoder beside zlib's inflate and libdeflate on %s ..." % sample)
    out = subprocess.run([program, sample], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
    ratios = {"zlib": {}, "libdeflate": {}}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 8 and parts[1].isdigit():
            ratios["zlib"][parts[1]] = float(parts[6])
            if parts[7] != "-":
                ratios["libdeflate"][parts[1]] = float(parts[7])
    return ratios if ratios["zlib"] else None


def check_needed(bin_dir, tools, counting):
    """The build's programs and the host's tools the run needs, or exit."""
    needed = {"mksfx": os.path.join(bin_dir, "mksfx"),
              "sfxstub64.exe": os.path.join(bin_dir, "sfxstub64.exe")}
    if "native" in tools or counting:
        needed["sfxbench"] = os.path.join(bin_dir, "sfxbench")
    if "wine32" in tools:
        needed["sfxstub32.exe"] = os.path.join(bin_dir, "sfxstub32.exe")
    missing = [k for k, v in needed.items() if not os.path.isfile(v)]
    programs = ["zip", "unzip", "7z", "/usr/bin/time"]
    if any(t in tools for t in ("wine", "wine-peer")):
        programs += ["Xvfb", "openbox", WINE]
    if counting:
        programs += ["valgrind", "strace", "nm"]
    missing += [p for p in programs if not shutil.which(p)]
    if missing:
        sys.exit("bench: missing %s (build with: bash scripts/build.sh)" % ", ".join(missing))
    return needed


def ready_tools(tools, args, notes):
    """Leaves out, with a note, the Wine runs that cannot be made; returns
    (tools, peer path or None, 32-bit runner script)."""
    peer = None
    if "wine-peer" in tools:
        peer = builds.ensure_peer(os.path.abspath(os.path.join(REPO, args.peer_dir)))
        if peer:
            TOOL_TITLES["wine-peer"] = "%s (Wine)" % os.path.basename(peer)
        else:
            tools = [t for t in tools if t != "wine-peer"]
            notes.append("no Windows peer under Wine: bench/peers.sh failed")
    script = os.path.abspath(os.path.join(REPO, args.wine32_script))
    if "wine32" in tools:
        ready, why = builds.wine32_ready(script)
        if not ready:
            tools = [t for t in tools if t != "wine32"]
            notes.append("sfxstub32 under 32-bit Wine left out: %s" % why)
    return tools, peer, script


def run_timings(tools, names, paths, expected, out_root, bin_dir, reps, warmup):
    """(results, tools that ran, failed)."""
    wine = Wine(os.path.join(REPO, "build", "bench", "wineprefix"))
    results = {name: {} for name in names}
    failed = False
    try:
        if any(t in tools for t in ("wine", "wine-peer")) and not wine.start():
            log("bench: the Wine display or prefix could not be set up")
            failed = True
            tools = [t for t in tools if t not in ("wine", "wine-peer") + FLOOR_TOOLS]
        for name in names:
            results[name] = measure(tools_for(name, tools), name, paths[name], expected[name],
                                    out_root, bin_dir, reps, warmup, wine)
            failed = failed or not all(r["ok"] for r in results[name].values())
    finally:
        wine.stop()
        # The 32-bit runner keeps its display and server between runs, until
        # told to stop.
        if "wine32" in tools:
            subprocess.run(["bash", paths[names[0]]["wine32"], "stop"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    return results, tools, failed


def main():
    args = parse_arguments()
    sizes = QUICK if args.quick else FULL
    reps = args.reps if args.reps else sizes["reps"]
    warmup = sizes["warmup"]
    build_dir = os.path.abspath(os.path.join(REPO, args.build_dir))
    bin_dir = os.path.join(build_dir, "bin")
    os_build = os.path.abspath(os.path.join(REPO, args.os_build_dir))
    work = args.work_dir or os.path.join("build", "bench", "quick" if args.quick else "")
    work = os.path.abspath(os.path.join(REPO, work))
    out_root = os.path.join(work, "out")
    os.makedirs(out_root, exist_ok=True)

    tools = args.tool or ["native", "unzip", "7z", "wine", "wine-peer", "wine32"]
    if args.no_wine or args.profile:
        tools = [t for t in tools if not t.startswith("wine")]
    names = args.corpus or list(CORPUS_TITLES)
    if args.no_wine or args.profile:
        names = [n for n in names if n != "tiny"]
    counting = args.profile or not args.no_counts
    needed = check_needed(bin_dir, tools, counting)
    notes = []
    tools, peer, wine32_script = ready_tools(tools, args, notes)
    floors = None
    if "wine" in tools or "wine-peer" in tools:
        floors = builds.ensure_floors(os.path.join(work, "floors"))
        if floors:
            tools = tools + list(FLOOR_TOOLS)
        else:
            notes.append("no floor programs: the Wine figures are not measured from them")

    load_before = os.getloadavg()[0]
    corpora, paths, expected = prepare_corpora(names, sizes, work, needed, "wine32" in tools,
                                               "wine" in tools)
    for name in paths:
        paths[name]["peer"] = peer
        paths[name]["wine32"] = wine32_script
        paths[name].update(floors or {})

    count_names = [n for n in names if n != "tiny"]
    if args.profile:
        counts, count_notes, failed = run_counts(count_names, paths, expected, build_dir, os_build,
                                                 work, "profile")
        summarise_counts(counts, corpora)
        print(format_counts(counts, corpora, count_notes), flush=True)
        print_profile(counts, corpora)
        print("\nwrote %s" % os.path.join(work, "profile"), flush=True)
        return 1 if failed else 0

    results, tools, failed = run_timings(tools, list(corpora), paths, expected, out_root,
                                         bin_dir, reps, warmup)
    load_after = os.getloadavg()[0]
    counts = None
    if counting:
        counts, count_notes, count_failed = run_counts(count_names, paths, expected, build_dir,
                                                       os_build, work, "counts")
        notes += count_notes
        failed = failed or count_failed
        summarise_counts(counts, corpora)
    decoder = decoder_ratio(bin_dir, os.path.join(work, "corpus")) if "text" in names else None

    stub32 = os.path.join(bin_dir, "sfxstub32.exe")
    stub32_size = os.path.getsize(stub32) if os.path.isfile(stub32) else None
    summarise(results, corpora, tools)
    figures = floor_figures(results, corpora)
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
        "titles": {t: TOOL_TITLES[t] for t in tools},
        "corpora": corpora,
        "results": results,
        "counts": counts,
        "decoder": decoder,
        "floors": figures,
        "stub32_bytes": stub32_size,
        "notes": notes,
    }
    report["targets"] = targets(results, counts, decoder, stub32_size, figures)
    name_causes(report["targets"], os.cpu_count() or 1)
    print(format_table(report), flush=True)
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump(report, f, indent=2)
    chart = os.path.join(work, "throughput.png")
    if draw_chart(report, chart):
        log("wrote %s and %s" % (os.path.join(work, "results.json"), chart))
    return 1 if failed else 0
