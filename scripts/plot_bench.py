#!/usr/bin/python3
"""Bar charts of the benchmark's figures: one chart per group of
big5p_bench's JSON (bench/results/latest.json), every case of the group as a
bar of its throughput, ours (the best level, then each CPU level) beside
the peers, with the same-run ratio of our first case to each.

  scripts/plot_bench.py [--json FILE] [--out DIR] [--only KEY,KEY]

writes DIR/<group key>.png and DIR/<group key>.svg (default DIR:
bench/results/charts). Needs matplotlib (Debian's python3-matplotlib).
Exit status 2 on a bad argument or an unreadable file, 3 when matplotlib is
missing.
"""
import argparse
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_JSON = os.path.join(ROOT, "bench", "results", "latest.json")
DEFAULT_OUT = os.path.join(ROOT, "bench", "results", "charts")
NO_MATPLOTLIB = 3

# A colour and a legend name per peer of the JSON; a peer the table does not
# know gets one of the spares and its own name.
PEERS = {
    "ours": ("#1f5fa8", "ours"),
    "glibc": ("#8c8c8c", "system iconv"),
    "icu": ("#d9822b", "ICU"),
    "encoding_rs": ("#3a9a5b", "encoding_rs"),
    "loader": ("#a05195", "dynamic loader"),
}
SPARE_COLOURS = ["#c23b3b", "#6b4c9a", "#b8a02f", "#2f9fa8"]
LEVEL_PREFIX = "ours, CPU level "


def throughput(group, case):
    """(value, unit) of a case: MB/s of input for byte and string groups,
    millions of operations per second for the others; None if skipped."""
    if "skipped" in case:
        return None
    if group["work"] in ("bytes", "strings") and "median_mb_per_s" in case:
        return case["median_mb_per_s"], "MB/s of input"
    ns = case.get("median_ns_per_item")
    if ns:
        return 1e3 / ns, "million operations per second"
    return None


def colour_for(peer, spares):
    if peer in PEERS:
        return PEERS[peer][0]
    if peer not in spares:
        spares[peer] = SPARE_COLOURS[len(spares) % len(SPARE_COLOURS)]
    return spares[peer]


def lighter(colour, amount):
    """The colour mixed with white by amount (0..1)."""
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    mix = [round(c + (255 - c) * amount) for c in (r, g, b)]
    return "#%02x%02x%02x" % tuple(mix)


def bars(group):
    """[(label, value, colour, note, peer)] of the group's measured cases, in
    the benchmark's order, and the unit; ([], None) when nothing was
    measured."""
    spares = {}
    rows, unit = [], None
    levels = [c for c in group["cases"] if c["label"].startswith(LEVEL_PREFIX)]
    level_index = {id(c): i for i, c in enumerate(levels)}
    for i, case in enumerate(group["cases"]):
        figure = throughput(group, case)
        if figure is None:
            continue
        value, unit = figure
        peer = case.get("peer", "")
        colour = colour_for(peer, spares)
        if id(case) in level_index:  # the levels in shades of ours, lowest lightest
            step = len(levels) - 1 - level_index[id(case)]
            colour = lighter(colour, 0.15 * step + 0.15)
        ratio = case.get("ratio_ours_to_this", 0)
        note = "%.0f" % value if value >= 100 else "%.3g" % value
        if group["work"] == "ops" and case.get("median_ns_per_item"):
            note += " (%.0f ns)" % case["median_ns_per_item"]
        if ratio and i > 0:
            note += "   ours %.2fx" % ratio
        rows.append((case["label"], value, colour, note, peer))
    return rows, unit


def plot_group(plt, group, out_dir):
    """Writes the group's chart as PNG and SVG; returns their paths, or []
    when the group has no measured case."""
    rows, unit = bars(group)
    if not rows:
        return []
    height = 1.2 + 0.38 * len(rows)
    fig, ax = plt.subplots(figsize=(10, height))
    labels = [r[0] for r in rows]
    values = [r[1] for r in rows]
    positions = list(range(len(rows)))
    ax.barh(positions, values, color=[r[2] for r in rows], height=0.7)
    ax.set_yticks(positions)
    ax.set_yticklabels(labels, fontsize=8)
    ax.invert_yaxis()  # the benchmark's first row on top
    top = max(values)
    for pos, (_, value, _, note, _) in zip(positions, rows):
        ax.text(value + top * 0.01, pos, note, va="center", fontsize=7)
    legend = {}
    for _, _, colour, _, peer in rows:
        if peer not in legend and not (peer == "ours" and colour != PEERS["ours"][0]):
            legend[peer] = colour
    import matplotlib.patches as patches
    ax.legend(handles=[patches.Patch(color=c, label=PEERS.get(p, (c, p))[1])
                       for p, c in legend.items()],
              loc="lower right", fontsize=7, frameon=False)
    ax.set_xlim(0, top * 1.3)
    ax.set_xlabel(unit + "   (beside each bar: its figure; ours N x: our first row's speed"
                  " over this row's, same run)", fontsize=8)
    ax.set_title(group["title"], fontsize=10)
    ax.grid(axis="x", linestyle=":", linewidth=0.5)
    ax.set_axisbelow(True)
    fig.tight_layout()
    paths = []
    for ext, metadata in (("png", {"Software": None}), ("svg", {"Date": None})):
        path = os.path.join(out_dir, group["key"] + "." + ext)
        fig.savefig(path, format=ext, dpi=100, metadata=metadata)
        paths.append(path)
    plt.close(fig)
    return paths


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--json", default=DEFAULT_JSON, help="the benchmark's JSON")
    parser.add_argument("--out", default=DEFAULT_OUT, help="directory for the charts")
    parser.add_argument("--only", default="", help="group keys, comma-separated")
    args = parser.parse_args(argv)
    try:
        import matplotlib
        matplotlib.use("Agg")
        matplotlib.rcParams["svg.hashsalt"] = "big5p-bench"  # the same SVG for the same figures
        matplotlib.rcParams["svg.fonttype"] = "none"  # text stays text: small, searchable
        import matplotlib.pyplot as plt
    except ImportError:
        print("plot_bench: matplotlib is missing for %s (Debian's /usr/bin/python3 has it from "
              "python3-matplotlib: scripts/install-deps.sh --plot)" % sys.executable, file=sys.stderr)
        return NO_MATPLOTLIB
    try:
        with open(args.json, encoding="utf-8") as f:
            report = json.load(f)
        groups = report["groups"]
    except (OSError, ValueError, KeyError, TypeError) as e:
        print("plot_bench: cannot read %s: %s" % (args.json, e), file=sys.stderr)
        return 2
    only = [k for k in args.only.split(",") if k]
    unknown = [k for k in only if k not in {g["key"] for g in groups}]
    if unknown:
        print("plot_bench: no group %s in %s" % (", ".join(unknown), args.json), file=sys.stderr)
        return 2
    os.makedirs(args.out, exist_ok=True)
    written = 0
    for group in groups:
        if only and group["key"] not in only:
            continue
        paths = plot_group(plt, group, args.out)
        if not paths:
            print("plot_bench: %s: no measured case, no chart" % group["key"])
        for path in paths:
            print("plot_bench: wrote %s" % path)
        written += len(paths)
    return 0 if written else 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
