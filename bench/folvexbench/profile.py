"""--profile: the counts alone, with where the instructions go and which
calls are made most."""

from .common import CORPUS_TITLES


def print_profile(counts, corpora):
    for name, entry in counts.items():
        files = corpora[name]["files"]
        for label, figures in entry["core"].items():
            print("\n%s, -%s build: %s instructions, core %s, emulation %s (callgrind)"
                  % (CORPUS_TITLES[name], label, format(figures["total_ir"], ","),
                     format(figures["core_ir"], ","), format(figures["emulation_ir"], ",")))
            for item in figures["top"]:
                print("  %5.1f%%  %-9s %s" % (100.0 * item["ir"] / figures["total_ir"],
                                              item["part"], item["function"]))
        first = next(iter(entry["core"].values()), None)
        if first:
            calls = sorted(first["win32_calls"].items(), key=lambda kv: -kv[1])
            print("  Win32 calls per file: " + ", ".join("%s %.2f" % (k, v / files)
                                                          for k, v in calls))
        for tool in ("native", "unzip", "7z"):
            counted = entry.get("syscalls_" + tool)
            if not counted:
                continue
            busiest = sorted(counted.items(), key=lambda kv: -kv[1])[:6]
            what = "the emulation's host calls" if tool == "native" else tool
            print("  system calls, %s: %.1f per file (%s)"
                  % (what, sum(counted.values()) / files,
                     ", ".join("%s %.1f" % (k, v / files) for k, v in busiest)))
