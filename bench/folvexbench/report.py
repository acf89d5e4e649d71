"""Medians, ratios, targets and the printed tables."""

import statistics

from .common import CORPUS_TITLES, HALF, STUB32_TARGET, TOOL_TITLES
from .counts import system_calls_of

MB = 1e6
PIECE = 64 * 1024  # stored data should move in pieces of this size

# Wine runs are set beside the Windows peer under the same Wine.
WINE_ROWS = ("wine", "wine-peer", "wine32", "floor", "noop")


def corpus_title(name):
    if name.endswith(HALF):
        return CORPUS_TITLES[name[:-len(HALF)]] + ", half"
    return CORPUS_TITLES[name]


def summarise(results, corpora, tools):
    for name, corpus in corpora.items():
        rows = results[name]
        for tool in tools:
            r = rows.get(tool)
            if not r or not r["ok"] or not r["runs_s"]:
                continue
            r["median_s"] = round(statistics.median(r["runs_s"]), 4)
            cpu = [u + y for u, y in zip(r["user_s"], r["sys_s"]) if u is not None and y is not None]
            r["median_cpu_s"] = round(statistics.median(cpu), 3) if cpu else None
            for kind in ("user", "sys"):
                values = [x for x in r[kind + "_s"] if x is not None]
                r["median_%s_s" % kind] = round(statistics.median(values), 3) if values else None
            r["mb_per_s"] = round(corpus["bytes"] / MB / r["median_s"], 3)
            r["peak_rss_kib"] = max(x for x in r["rss_kib"] if x is not None) \
                if any(x is not None for x in r["rss_kib"]) else None
        for tool in tools:
            r = rows.get(tool)
            if not r or "mb_per_s" not in r:
                continue
            refs = ("wine-peer",) if tool in WINE_ROWS else ("unzip", "7z")
            for ref in refs:
                other = rows.get(ref)
                if other and other.get("mb_per_s"):
                    r["vs_" + ref] = round(r["mb_per_s"] / other["mb_per_s"], 2)
                # The same ratio by CPU time, which a busy machine disturbs less.
                if other and r.get("median_cpu_s") and other.get("median_cpu_s"):
                    r["cpu_vs_" + ref] = round(other["median_cpu_s"] / r["median_cpu_s"], 2)


def per(count, amount):
    return None if count is None or not amount else round(count / amount, 2)


def summarise_counts(counts, corpora):
    """Adds each corpus's figures per output MB and per file."""
    for name, entry in counts.items():
        corpus = corpora[name]
        mb = corpus["bytes"] / MB
        files = corpus["files"]
        ir = {}
        for label, figures in entry["core"].items():
            ir["core -" + label] = round(figures["core_ir"] / mb / 1e6, 3)
            ir["emulation -" + label] = round(figures["emulation_ir"] / mb / 1e6, 3)
        for tool in ("unzip", "7z"):
            if "ir_" + tool in entry:
                ir[tool] = round(entry["ir_" + tool] / mb / 1e6, 3)
        entry["ir_per_mb_millions"] = ir
        first = next(iter(entry["core"].values()), None)
        if first:
            calls = first["win32_calls"]
            reaching = system_calls_of(calls)
            entry["win32"] = {
                "calls": sum(calls.values()),
                "per_file": per(sum(calls.values()), files),
                "per_entry": per(sum(calls.values()), corpus["entries"]),
                "per_mb": per(sum(calls.values()), mb),
                "per_64k": per(sum(calls.values()), corpus["bytes"] / PIECE),
                "system_per_file": per(sum(reaching.values()), files),
                "system_per_mb": per(sum(reaching.values()), mb),
                "busiest_per_file": [(k, per(v, files)) for k, v in
                                     sorted(calls.items(), key=lambda kv: -kv[1])[:8]],
            }
            same = all(f["win32_calls"] == calls for f in entry["core"].values())
            entry["win32"]["same_in_every_build"] = same
        for tool in ("unzip", "7z", "native"):
            counted = entry.get("syscalls_" + tool)
            if counted:
                total = sum(counted.values())
                entry["syscalls_" + tool + "_summary"] = {
                    "per_file": per(total, files), "per_mb": per(total, mb),
                    "busiest_per_file": [(k, per(v, files)) for k, v in
                                         sorted(counted.items(), key=lambda kv: -kv[1])[:6]]}


def _figure(value, form="%.2f"):
    return "-" if value is None else form % value


def format_counts(counts, corpora, notes):
    lines = ["", "Instructions per output MB, millions (callgrind; core: the stub's own code, "
             "the emulation left out)"]
    head = "%-10s %9s %9s %9s %9s %9s %10s %8s" % ("corpus", "core -Os", "core -O2", "emul.-O2",
                                                  "unzip", "7z", "-Os/unzip", "-Os/7z")
    lines.append(head)
    for name, entry in counts.items():
        ir = entry.get("ir_per_mb_millions", {})
        core = ir.get("core -Os")
        lines.append("%-10s %9s %9s %9s %9s %9s %10s %8s" % (
            name, _figure(core), _figure(ir.get("core -O2")),
            _figure(ir.get("emulation -O2")), _figure(ir.get("unzip")), _figure(ir.get("7z")),
            _figure(per(core, ir.get("unzip"))), _figure(per(core, ir.get("7z")))))
    lines.append("")
    lines.append("Calls per file and per output MB: the Win32 calls the core makes (all, and those "
                 "that reach the system), unzip's and 7z's system calls (strace)")
    lines.append("%-10s %8s %8s %8s %8s %8s %8s %8s %8s %9s" % (
        "corpus", "W32/file", "W32/MB", "sys/file", "sys/MB", "unz/file", "unz/MB",
        "7z/file", "7z/MB", "W32/64KiB"))
    for name, entry in counts.items():
        w = entry.get("win32", {})
        u = entry.get("syscalls_unzip_summary", {})
        z = entry.get("syscalls_7z_summary", {})
        cells = [w.get("per_file"), w.get("per_mb"), w.get("system_per_file"),
                 w.get("system_per_mb"), u.get("per_file"), u.get("per_mb"),
                 z.get("per_file"), z.get("per_mb")]
        lines.append("%-10s " % name + " ".join("%8s" % _figure(c, "%.1f") for c in cells)
                     + " %9s" % _figure(w.get("per_64k")))
    for name, entry in counts.items():
        w = entry.get("win32")
        if w:
            lines.append("  %s, Win32 calls per zip entry %s; per file: %s" % (
                name, _figure(w["per_entry"], "%.1f"),
                ", ".join("%s %.2f" % tuple(kv) for kv in w["busiest_per_file"])))
            if not w["same_in_every_build"]:
                lines.append("  %s: the -O2 and -Os builds made different calls" % name)
        u = entry.get("syscalls_unzip_summary")
        if u:
            lines.append("  %s, unzip's system calls per file: %s" % (name, ", ".join(
                "%s %.2f" % tuple(kv) for kv in u["busiest_per_file"])))
        for label, figures in entry["core"].items():
            if not figures["records_agree"]:
                lines.append("  %s (-%s): the emulation's call records disagree with the "
                             "counted calls: %s" % (name, label, "; ".join(figures["records_mismatch"])))
    agree = all(f["records_agree"] for e in counts.values() for f in e["core"].values())
    if agree and counts:
        lines.append("  (the emulation's own call records agree with the calls counted into it)")
    for note in notes:
        lines.append("note: " + note)
    return "\n".join(lines)


def _check(target, value, holds):
    return {"target": target, "value": value, "holds": holds}


def _at_most(value, limit):
    return None if value is None else value <= limit


def count_targets(counts):
    checks = []

    def ir(name, key):
        return (counts or {}).get(name, {}).get("ir_per_mb_millions", {}).get(key)

    def win32(name, key):
        return (counts or {}).get(name, {}).get("win32", {}).get(key)

    for name, ref, limit in (("text", "7z", 0.8), ("small", "unzip", 1.0)):
        ratio = per(ir(name, "core -Os"), ir(name, ref))
        checks.append(_check("core -Os instructions/MB <= %.1fx %s's on %s" % (limit, ref, name),
                             ratio, _at_most(ratio, limit)))
    unzip = (counts or {}).get("small", {}).get("syscalls_unzip_summary", {}).get("per_file")
    calls = win32("small", "per_file")
    checks.append(_check("Win32 calls per small file <= unzip's system calls",
                         None if calls is None else "%s vs %s" % (calls, unzip),
                         None if calls is None or unzip is None else calls <= unzip))
    checks.append(_check("stored: Win32 calls per 64 KiB <= 3", win32("random", "per_64k"),
                         _at_most(win32("random", "per_64k"), 3)))
    return checks


def _median(rows, tool):
    return rows.get(tool, {}).get("median_s")


def _load(rows, *tools):
    loads = [x for t in tools for x in rows.get(t, {}).get("load", [])]
    return max(loads) if loads else None


def floor_figures(results, corpora):
    """The Wine figures measured from the floors: for each corpus the stub's
    time beyond the windowed floor against the peer's beyond its console
    start-up, and each one's cost per MB between the half and the whole
    corpus. {corpus: {...}}; absent figures are None."""
    figures = {}
    for name, rows in results.items():
        if name.endswith(HALF):
            continue
        stub, peer = _median(rows, "wine"), _median(rows, "wine-peer")
        floor, noop = _median(rows, "floor"), _median(rows, "noop")
        entry = {"stub_s": stub, "floor_s": floor, "peer_s": peer, "noop_s": noop,
                 "load": _load(rows, "wine", "wine-peer", "floor", "noop")}
        entry["stub_net_s"] = None if stub is None or floor is None else round(stub - floor, 4)
        entry["peer_net_s"] = None if peer is None or noop is None else round(peer - noop, 4)
        entry["net_ratio"] = (round(entry["stub_net_s"] / entry["peer_net_s"], 2)
                              if entry["stub_net_s"] is not None and entry["peer_net_s"]
                              and entry["peer_net_s"] > 0 else None)
        entry["stub_vs_floor"] = None if stub is None or not floor else round(stub / floor, 2)
        half = results.get(name + HALF)
        if half and name + HALF in corpora:
            mb = (corpora[name]["bytes"] - corpora[name + HALF]["bytes"]) / MB
            for tool, key in (("wine", "stub_ms_per_mb"), ("wine-peer", "peer_ms_per_mb")):
                whole, part = _median(rows, tool), _median(half, tool)
                entry[key] = (round((whole - part) / mb * 1000, 2)
                              if whole is not None and part is not None and mb > 0 else None)
            a, b = entry.get("stub_ms_per_mb"), entry.get("peer_ms_per_mb")
            entry["slope_ratio"] = round(a / b, 2) if a is not None and b and b > 0 else None
            entry["load"] = max(x for x in (entry["load"], _load(half, "wine", "wine-peer"))
                                if x is not None) if entry["load"] is not None else None
        figures[name] = entry
    return figures


def format_floors(figures):
    lines = ["", "Under Wine, measured from the floors (medians; net: beyond the windowed floor "
             "for the stub, beyond the console no-op for the peer; slope: ms per MB between "
             "the half and the whole corpus)"]
    lines.append("%-8s %8s %8s %8s %8s %9s %9s %7s %9s %9s %7s %6s" % (
        "corpus", "stub s", "floor s", "peer s", "no-op s", "stub net", "peer net", "ratio",
        "stub/MB", "peer/MB", "ratio", "load"))
    for name, f in figures.items():
        lines.append("%-8s %8s %8s %8s %8s %9s %9s %7s %9s %9s %7s %6s" % (
            name, _figure(f["stub_s"], "%.3f"), _figure(f["floor_s"], "%.3f"),
            _figure(f["peer_s"], "%.3f"), _figure(f["noop_s"], "%.3f"),
            _figure(f["stub_net_s"], "%.3f"), _figure(f["peer_net_s"], "%.3f"),
            _figure(f["net_ratio"]), _figure(f.get("stub_ms_per_mb")),
            _figure(f.get("peer_ms_per_mb")), _figure(f.get("slope_ratio")),
            _figure(f["load"])))
    return "\n".join(lines)


def wine_targets(results, figures=None):
    checks = []
    rss_ok = None
    for name, rows in results.items():
        if name.endswith(HALF) or name == "tiny":
            continue
        stub, peer = rows.get("wine", {}), rows.get("wine-peer", {})
        ratio = None
        if "median_s" in stub and "median_s" in peer:
            ratio = round(stub["median_s"] / peer["median_s"], 2)
        check = _check("Wine: stub's wall time <= the peer's on %s" % name, ratio,
                       _at_most(ratio, 1.0))
        check["load"] = _load(rows, "wine", "wine-peer")
        checks.append(check)
        if stub.get("peak_rss_kib") and peer.get("peak_rss_kib"):
            ok = stub["peak_rss_kib"] <= peer["peak_rss_kib"]
            rss_ok = ok if rss_ok is None else rss_ok and ok
    checks.append(_check("Wine: stub's peak RSS <= the peer's on every corpus", None, rss_ok))
    figures = figures or {}
    tiny = figures.get("tiny", {})
    check = _check("Wine: tiny archive, stub <= 1.15x the windowed floor",
                   tiny.get("stub_vs_floor"), _at_most(tiny.get("stub_vs_floor"), 1.15))
    check["load"] = tiny.get("load")
    checks.append(check)
    for name in ("text", "random"):
        f = figures.get(name, {})
        check = _check("Wine: stub's ms/MB <= the peer's on %s (slope)" % name,
                       f.get("slope_ratio"), _at_most(f.get("slope_ratio"), 1.0))
        check["load"] = f.get("load")
        checks.append(check)
    f = figures.get("small", {})
    check = _check("Wine: small files, stub net <= 0.6x the peer's net", f.get("net_ratio"),
                   _at_most(f.get("net_ratio"), 0.6))
    check["load"] = f.get("load")
    checks.append(check)
    return checks


def native_targets(results):
    """The earlier targets of the native figure, which includes the emulation."""
    def ratio(name, ref, kind="vs_"):
        return results.get(name, {}).get("native", {}).get(kind + ref)

    checks = []
    for name, ref in (("text", "7z"), ("random", "7z"), ("small", "unzip")):
        value = ratio(name, ref)
        check = _check("native throughput >= %s on %s" % (ref, name), value,
                       None if value is None else value >= 1.0)
        check["by_cpu_time"] = ratio(name, ref, "cpu_vs_")
        checks.append(check)
    worst = None
    for rows in results.values():
        n = rows.get("native", {}).get("peak_rss_kib")
        u = rows.get("unzip", {}).get("peak_rss_kib")
        if n is None or u is None:
            worst = None
            break
        worst = (n <= u) if worst is None else (worst and n <= u)
    checks.append(_check("native peak RSS <= unzip's on every corpus", None, worst))
    return checks


def name_causes(checks, cpus):
    """Gives each missed timing target the cause the run itself shows: a
    busy machine (load above half the CPUs) makes single runs noise."""
    for check in checks:
        load = check.get("load")
        if check["holds"] is False and load is not None and load > 0.5 * cpus:
            check["cause"] = ("machine busy (load %.2f on %d CPUs): the wall times are noise, "
                              "measure again at low load" % (load, cpus))


def targets(results, counts, decoder, stub32_size, figures=None):
    checks = count_targets(counts) + wine_targets(results, figures)
    level6 = (decoder or {}).get("zlib", {}).get("6")
    checks.append(_check("decoder >= 1.3x zlib's inflate on text (level 6)", level6,
                         None if level6 is None else level6 >= 1.3))
    versus = (decoder or {}).get("libdeflate", {}).get("6")
    check = _check("decoder >= 0.7x libdeflate on text (level 6)", versus,
                   None if versus is None else versus >= 0.7)
    if check["holds"] is False:
        check["cause"] = ("the decoder's loop and tables are as they were; no change has "
                          "been measured against libdeflate yet")
    checks.append(check)
    checks.append(_check("sfxstub32.exe <= %d bytes" % STUB32_TARGET, stub32_size,
                         _at_most(stub32_size, STUB32_TARGET)))
    return checks + native_targets(results)


def format_table(report):
    lines = []
    titles = report.get("titles", TOOL_TITLES)
    head = "%-27s %9s %8s %7s %7s %7s %9s %11s" % ("extractor", "median s", "MB/s", "x unzip",
                                                   "x 7z", "x peer", "peak RSS", "user+sys s")
    for name, corpus in report["corpora"].items():
        lines.append("")
        lines.append("%s: %d files (%d zip entries), %.1f MB out, zip %.1f MB"
                     % (corpus_title(name), corpus["files"], corpus["entries"],
                        corpus["bytes"] / MB, corpus["zip_bytes"] / MB))
        lines.append(head)
        for tool, r in report["results"][name].items():
            if not r["ok"]:
                lines.append("%-27s FAILED: %s" % (titles[tool], r["error"]))
                continue
            if "median_s" not in r:
                continue
            rss = r.get("peak_rss_kib")
            user, system = r.get("median_user_s"), r.get("median_sys_s")
            cpu = "%.2f+%.2f" % (user, system) if user is not None and system is not None else "-"
            lines.append("%-27s %9.3f %8.1f %7s %7s %7s %9s %11s"
                         % (titles[tool], r["median_s"], r["mb_per_s"],
                            _figure(r.get("vs_unzip")), _figure(r.get("vs_7z")),
                            _figure(r.get("vs_wine-peer")),
                            "%.1f MiB" % (rss / 1024.0) if rss else "-", cpu))
    if report.get("floors"):
        lines.append(format_floors(report["floors"]))
    if report.get("counts"):
        lines.append(format_counts(report["counts"], report["corpora"], []))
    lines.append("")
    decoder = report.get("decoder")
    if decoder:
        for peer, ratios in sorted(decoder.items()):
            if ratios:
                lines.append("decoder beside %s on the text corpus (bench_inflate, CPU time): %s"
                             % (peer, ", ".join("level %s %.2fx" % kv for kv in sorted(ratios.items()))))
    size = report["stub32_bytes"]
    lines.append("sfxstub32.exe: %s bytes (target <= %d)"
                 % (size if size is not None else "missing", STUB32_TARGET))
    lines.append("")
    lines.append("targets:")
    for check in report["targets"]:
        state = {True: "holds", False: "MISSED", None: "not measured"}[check["holds"]]
        value = "" if check["value"] is None else " (%s)" % check["value"]
        if check.get("by_cpu_time") is not None:
            value += "; by CPU time %s" % check["by_cpu_time"]
        if check.get("load") is not None:
            value += "; load %.2f" % check["load"]
        if check["holds"] is False and check.get("cause"):
            value += "; cause: %s" % check["cause"]
        lines.append("  %-55s %s%s" % (check["target"], state, value))
    host = report["host"]
    lines.append("")
    lines.append("%d CPUs, load average %.2f before, %.2f after; %d timed runs each (sfxstub32: "
                 "one), the extractors taking turns, median shown, MB = 10^6 bytes of output;\n"
                 "user+sys: CPU seconds of the process (under Wine without the wineserver's "
                 "share); x peer: throughput beside the Windows peer under the same Wine;\n"
                 "sfxstub32 runs under 32-bit Wine with every instruction emulated: a figure "
                 "for regressions, not for comparison"
                 % (host["cpus"], host["load_before"], host["load_after"], report["reps"]))
    if max(host["load_before"], host["load_after"]) > 0.5 * host["cpus"]:
        lines.append("the machine was busy: timings are noisy (the counts are not)")
    for note in report.get("notes", []):
        lines.append("note: " + note)
    return "\n".join(lines)
