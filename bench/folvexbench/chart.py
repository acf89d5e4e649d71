"""The throughput bar chart, drawn with ImageMagick primitives."""

import shutil
import subprocess

from .common import CORPUS_TITLES, TOOL_TITLES, log


CHART_COLOURS = {"native": "#2b6cb0", "unzip": "#dd6b20", "7z": "#38a169", "wine": "#805ad5",
                 "wine-peer": "#c05621", "wine32": "#b794f4", "floor": "#718096",
                 "noop": "#a0aec0"}


def draw_chart(report, path):
    """Grouped bar chart of throughput, drawn with ImageMagick primitives."""
    if not shutil.which("convert"):
        log("bench: no ImageMagick convert; chart skipped")
        return False
    width, height = 1040, 520
    left, right, top, bottom = 80, 250, 60, 90
    plot_w, plot_h = width - left - right, height - top - bottom
    # The corpora of the figures; the half-size ones behind the slopes are
    # not drawn.
    groups = [name for name in report["corpora"] if name in CORPUS_TITLES]
    tools = [t for t in report["tools"]]
    best = max([r.get("mb_per_s", 0) for rows in report["results"].values()
                for r in rows.values()] + [1])
    # The first of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten above the best bar.
    power = 10 ** max(0, len(str(int(best))) - 1)
    ceiling = next(power * m for m in (1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10) if power * m >= best * 1.05)
    draw = []
    draw.append("fill black font-size 20 text %d,%d 'Extraction throughput (MB/s, higher is better)'"
                % (left, 35))
    for i in range(6):
        value = ceiling * i / 5
        y = top + plot_h - plot_h * i / 5
        draw.append("stroke #dddddd line %d,%d %d,%d" % (left, y, left + plot_w, y))
        draw.append("stroke none fill #444444 font-size 13 text %d,%d '%g'"
                    % (left - 55, y + 5, value))
    group_w = plot_w / len(groups)
    bar_w = group_w * 0.8 / max(1, len(tools))
    for g, name in enumerate(groups):
        x0 = left + g * group_w + group_w * 0.1
        for t, tool in enumerate(tools):
            r = report["results"][name].get(tool, {})
            value = r.get("mb_per_s")
            x = x0 + t * bar_w
            if value is None:
                draw.append("stroke none fill #999999 font-size 12 text %d,%d 'n/a'"
                            % (x + 2, top + plot_h - 6))
                continue
            y = top + plot_h - plot_h * value / ceiling
            draw.append("stroke none fill %s rectangle %d,%d %d,%d"
                        % (CHART_COLOURS[tool], x + 2, y, x + bar_w - 2, top + plot_h))
            draw.append("fill #222222 font-size 11 text %d,%d '%s'"
                        % (x + 3, y - 4, ('%.1f' if value < 10 else '%.0f') % value))
        label = CORPUS_TITLES[name].replace("'", "")
        draw.append("fill black font-size 13 text %d,%d '%s'"
                    % (left + g * group_w + 8, top + plot_h + 25, label))
    draw.append("stroke black line %d,%d %d,%d" % (left, top + plot_h, left + plot_w, top + plot_h))
    draw.append("stroke black line %d,%d %d,%d" % (left, top, left, top + plot_h))
    for t, tool in enumerate(tools):
        y = top + 20 + t * 26
        draw.append("stroke none fill %s rectangle %d,%d %d,%d"
                    % (CHART_COLOURS[tool], left + plot_w + 20, y - 12, left + plot_w + 36, y + 2))
        draw.append("fill black font-size 13 text %d,%d '%s'"
                    % (left + plot_w + 44, y, report.get("titles", TOOL_TITLES)[tool]))
    host = report["host"]
    draw.append("fill #555555 font-size 12 text %d,%d '%s'"
                % (left, height - 20, "median of %d runs, %s mode, %d CPUs, load %.2f; %s"
                   % (report["reps"], report["mode"], host["cpus"], host["load_before"],
                      report["date"])))
    command = ["convert", "-size", "%dx%d" % (width, height), "xc:white"]
    font = "DejaVu-Sans"
    listing = subprocess.run(["convert", "-list", "font"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
    if "Font: %s\n" % font in listing:
        command += ["-font", font]
    for primitive in draw:
        command += ["-draw", primitive]
    command.append(path)
    result = subprocess.run(command, stderr=subprocess.PIPE)
    if result.returncode != 0:
        log("bench: chart failed: %s" % result.stderr.decode("utf-8", "replace").strip())
        return False
    return True
