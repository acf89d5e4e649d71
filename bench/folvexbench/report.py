"""Medians, ratios, targets and the printed table."""

import statistics

from .common import CORPUS_TITLES, STUB32_TARGET, TOOL_TITLES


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
            r["mb_per_s"] = round(corpus["bytes"] / 1e6 / r["median_s"], 1)
            r["peak_rss_kib"] = max(x for x in r["rss_kib"] if x is not None) \
                if any(x is not None for x in r["rss_kib"]) else None
        for tool in tools:
            r = rows.get(tool)
            if not r or "mb_per_s" not in r:
                continue
            for ref in ("unzip", "7z"):
                other = rows.get(ref)
                if other and "mb_per_s" in other:
                    r["vs_" + ref] = round(r["mb_per_s"] / other["mb_per_s"], 2)
                # The same ratio by CPU time, which a busy machine disturbs less.
                if other and r.get("median_cpu_s") and other.get("median_cpu_s"):
                    r["cpu_vs_" + ref] = round(other["median_cpu_s"] / r["median_cpu_s"], 2)


def targets(results, stub32_size):
    def ratio(name, ref, kind="vs_"):
        r = results.get(name, {}).get("native", {})
        return r.get(kind + ref)

    def rss_holds():
        worst = None
        for name, rows in results.items():
            n = rows.get("native", {}).get("peak_rss_kib")
            u = rows.get("unzip", {}).get("peak_rss_kib")
            if n is None or u is None:
                return None
            worst = (n <= u) if worst is None else (worst and n <= u)
        return worst

    checks = []
    for name, ref in (("text", "7z"), ("random", "7z"), ("small", "unzip")):
        value = ratio(name, ref)
        checks.append({"target": "native throughput >= %s on %s" % (ref, name),
                       "value": value, "holds": None if value is None else value >= 1.0,
                       "by_cpu_time": ratio(name, ref, "cpu_vs_")})
    checks.append({"target": "native peak RSS <= unzip's on every corpus",
                   "value": None, "holds": rss_holds()})
    checks.append({"target": "sfxstub32.exe <= %d bytes" % STUB32_TARGET,
                   "value": stub32_size,
                   "holds": None if stub32_size is None else stub32_size <= STUB32_TARGET})
    return checks


def format_table(report):
    lines = []
    head = "%-20s %10s %9s %8s %8s %10s %12s" % ("extractor", "median s", "MB/s", "x unzip",
                                                 "x 7z", "peak RSS", "user+sys s")
    for name, corpus in report["corpora"].items():
        lines.append("")
        lines.append("%s: %d files, %.1f MB out, zip %.1f MB"
                     % (CORPUS_TITLES[name], corpus["files"], corpus["bytes"] / 1e6,
                        corpus["zip_bytes"] / 1e6))
        lines.append(head)
        for tool, r in report["results"][name].items():
            if not r["ok"]:
                lines.append("%-20s FAILED: %s" % (TOOL_TITLES[tool], r["error"]))
                continue
            if "median_s" not in r:
                continue
            rss = r.get("peak_rss_kib")
            user, system = r.get("median_user_s"), r.get("median_sys_s")
            cpu = "%.2f+%.2f" % (user, system) if user is not None and system is not None else "-"
            lines.append("%-20s %10.3f %9.1f %8s %8s %10s %12s"
                         % (TOOL_TITLES[tool], r["median_s"], r["mb_per_s"],
                            "%.2f" % r["vs_unzip"] if "vs_unzip" in r else "-",
                            "%.2f" % r["vs_7z"] if "vs_7z" in r else "-",
                            "%.1f MiB" % (rss / 1024.0) if rss else "-", cpu))
    lines.append("")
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
        lines.append("  %-45s %s%s" % (check["target"], state, value))
    host = report["host"]
    lines.append("")
    lines.append("%d CPUs, load average %.2f before, %.2f after; %d timed runs each, "
                 "median shown, MB = 10^6 bytes of output;\nuser+sys: CPU seconds of the "
                 "process (under Wine without the wineserver's share)"
                 % (host["cpus"], host["load_before"], host["load_after"], report["reps"]))
    if max(host["load_before"], host["load_after"]) > 0.5 * host["cpus"]:
        lines.append("the machine was busy: timings are noisy")
    return "\n".join(lines)
