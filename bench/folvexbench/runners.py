"""Running one extractor: the command lines, timing under /usr/bin/time, the
shared Wine display and server, and the timed runs of one tool on one corpus."""

import os
import shutil
import subprocess
import tempfile
import time

from .builds import PEERS
from .common import FLOOR_TOOLS, REPO, WINE32_TIMEOUT, WINE_RUN, WINE_TIMEOUT, log
from .corpora import compare


def parse_time_report(path):
    """(peak RSS in KiB, {"user": s, "sys": s}) from a /usr/bin/time -v
    report; None for what is missing."""
    rss = None
    cpu = {}
    try:
        with open(path) as f:
            for line in f:
                key, _, value = line.strip().rpartition(": ")
                if key == "Maximum resident set size (kbytes)":
                    rss = int(value)
                elif key == "User time (seconds)":
                    cpu["user"] = float(value)
                elif key == "System time (seconds)":
                    cpu["sys"] = float(value)
    except (OSError, ValueError):
        pass
    return rss, cpu if len(cpu) == 2 else None


def timed(command, env=None, timeout=None):
    """Runs command under /usr/bin/time -v:
    (status, wall seconds, rss KiB, {"user", "sys"} seconds, stderr)."""
    with tempfile.NamedTemporaryFile(prefix="bench-time-", delete=False) as report:
        report_path = report.name
    full = ["/usr/bin/time", "-v", "-o", report_path] + command
    if timeout:
        full = ["timeout", str(timeout)] + full
    # Errors go to a file, not a pipe: processes a run leaves behind (Wine's
    # services) would hold a pipe open and the wait would never end.
    with tempfile.TemporaryFile(prefix="bench-stderr-") as errors:
        start = time.perf_counter()
        proc = subprocess.run(full, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        seconds = time.perf_counter() - start
        errors.seek(0)
        stderr = errors.read().decode("utf-8", "replace")
    rss, cpu = parse_time_report(report_path)
    os.remove(report_path)
    return proc.returncode, seconds, rss, cpu, stderr


class Wine:
    """One virtual display with a window manager (openbox) and one persistent
    wineserver for every Wine run, started and ended by the same script the
    tests' fixtures use (scripts/wine_desktop.sh), which ends exactly what it
    started. Without a window manager Wine waits up to 2 s at the end of
    every run that showed a window, for a confirmation that never comes; no
    Windows user pays that."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.state = prefix + ".env"
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.started = False

    def desktop(self, *words):
        return subprocess.run(["bash", os.path.join(REPO, "scripts", "wine_desktop.sh")] + list(words),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def start(self):
        # A desktop an interrupted run left behind goes first.
        self.desktop("stop", self.state)
        result = self.desktop("start", self.state, self.prefix)
        if result.returncode != 0:
            log("bench: no Wine desktop: " + result.stderr.strip())
            return False
        self.started = True
        with open(self.state) as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key in ("DISPLAY", "WINEPREFIX"):
                    self.env[key] = value
        return True

    def stop(self):
        if self.started:
            self.desktop("stop", self.state)
            self.started = False


def windows_path(host):
    return "Z:" + host.replace("/", "\\")


def wine32_path(host):
    """The Windows path of a host folder beside the image for the 32-bit
    runner, which shares the image's folder under its host path."""
    return "Z:" + os.path.abspath(host).replace("/", "\\")


def output_folder(tool, name, out_root, paths):
    """Where one run of `tool` on corpus `name` extracts to: beside the image
    for the 32-bit runner, which sees nothing else of the host."""
    if tool == "wine32":
        return os.path.join(os.path.dirname(paths["exe32"]), "out-%s" % name)
    return os.path.join(out_root, "%s-%s" % (tool, name))


def command_for(tool, paths, out_dir, bin_dir):
    if tool == "native":
        return [os.path.join(bin_dir, "sfxbench"), paths["exe64"], out_dir]
    if tool == "unzip":
        return ["unzip", "-qo", paths["zip"], "-d", out_dir]
    if tool == "7z":
        return ["7z", "x", "-y", "-o" + out_dir, paths["zip"]]
    if tool == "wine":
        return WINE_RUN + [paths["exe64"], "-AUTO", windows_path(out_dir)]
    if tool == "wine-peer":
        arguments = PEERS[os.path.basename(paths["peer"])]
        return WINE_RUN + [paths["peer"]] + arguments(windows_path(paths["zip"]), windows_path(out_dir))
    if tool == "wine32":
        return ["bash", paths["wine32"], "run", paths["exe32"], "-AUTO",
                wine32_path(out_dir)]
    if tool in FLOOR_TOOLS:
        return WINE_RUN + [paths[tool]]
    raise ValueError(tool)


# Runs under Wine start with a warm-up whatever the mode: the first start
# brings up the prefix's services. The emulated 32-bit runs are slow and
# there to catch regressions: one timed run each.
WINE_TOOLS = ("wine", "wine-peer", "wine32") + FLOOR_TOOLS
WINE64_TOOLS = ("wine", "wine-peer") + FLOOR_TOOLS
TIMEOUTS = {"wine": WINE_TIMEOUT, "wine-peer": WINE_TIMEOUT, "wine32": WINE32_TIMEOUT,
            "floor": WINE_TIMEOUT, "noop": WINE_TIMEOUT}


def plan(tool, reps, warmup):
    """(warm-up runs, timed runs) of one tool."""
    if tool in WINE_TOOLS:
        warmup = max(warmup, 1)
    return warmup, (min(reps, 1) if tool == "wine32" else reps)


def new_record():
    return {"runs_s": [], "user_s": [], "sys_s": [], "rss_kib": [], "ok": True, "error": None}


def run_once(tool, name, n, warmup, record, paths, expected, out_root, bin_dir, wine):
    """One run of one tool, checked and added to its record."""
    out_dir = output_folder(tool, name, out_root, paths)
    if os.path.exists(out_dir):
        shutil.rmtree(out_dir)
    os.makedirs(out_dir)
    os.sync()  # the previous run's writes do not land in this one's time
    env = wine.env if tool in WINE64_TOOLS else None
    status, seconds, rss, cpu, stderr = timed(command_for(tool, paths, out_dir, bin_dir),
                                              env=env, timeout=TIMEOUTS.get(tool))
    if status != 0:
        problem = "exit status %d%s" % (status, (": " + stderr.strip()[:300]) if stderr.strip() else "")
    else:
        # The floors extract nothing: their folder must stay empty.
        problem = compare({} if tool in FLOOR_TOOLS else expected, out_dir)
    shutil.rmtree(out_dir)
    if problem:
        record["ok"] = False
        record["error"] = problem
        log("  %-9s %-6s run %d: FAILED: %s" % (tool, name, n, problem))
        return
    kind = "warm-up" if n < warmup else "run %d" % (n - warmup + 1)
    log("  %-9s %-6s %-8s %8.3f s  user %6.2f s  sys %6.2f s  %7s KiB"
        % (tool, name, kind, seconds, cpu["user"] if cpu else float("nan"),
           cpu["sys"] if cpu else float("nan"), rss))
    if n >= warmup:
        record["runs_s"].append(round(seconds, 4))
        record["user_s"].append(cpu["user"] if cpu else None)
        record["sys_s"].append(cpu["sys"] if cpu else None)
        record["rss_kib"].append(rss)


def measure(tools, name, paths, expected, out_root, bin_dir, reps, warmup, wine):
    """See run_rounds; also notes the load average before and after."""
    load_before = os.getloadavg()[0]
    records = run_rounds(tools, name, paths, expected, out_root, bin_dir, reps, warmup, wine)
    for record in records.values():
        record["load"] = [round(load_before, 2), round(os.getloadavg()[0], 2)]
    return records


def run_rounds(tools, name, paths, expected, out_root, bin_dir, reps, warmup, wine):
    """Runs every tool on one corpus, taking turns: each round runs each tool
    once, so load that drifts during the run falls on all of them alike.
    Warm-ups come in the first rounds, aligned so the timed runs share
    rounds. Returns {tool: record}."""
    plans = {tool: plan(tool, reps, warmup) for tool in tools}
    lead = max([w for w, _ in plans.values()] or [0])
    records = {tool: new_record() for tool in tools}
    for round_no in range(lead + reps):
        for tool in tools:
            tool_warmup, runs = plans[tool]
            n = round_no - (lead - tool_warmup)
            if n < 0 or n >= tool_warmup + runs or not records[tool]["ok"]:
                continue
            run_once(tool, name, n, tool_warmup, records[tool], paths, expected, out_root,
                     bin_dir, wine)
    return records
