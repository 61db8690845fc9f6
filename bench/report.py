#!/usr/bin/env python3
"""The benchmarks' runs and figures, and a scripts/bench run against them.

The one place that names what scripts/bench runs (RUNS: the pairs and the
single runs of every round) and what it reports (FIGURES with their
targets, REFERENCE, REAL_INPUT).  A benchmark renamed in its program, or
here in one place only, shows as "not run".

Reads the results that scripts/bench left in OUT: one folder per round
(r01, r02, ...) of Google Benchmark JSON files, the counted runs under
callgrind in instructions/ (each benchmark's JSON and its callgrind
dumps), and real_input.json from bench/real_input.sh when it ran.  Each figure is worked out in every round
from that round's runs alone, since the two sides of a ratio ran right
after each other; the table gives the median over the rounds and, after
"±", half the interquartile range of the rounds' values: how far a median
of another run may be expected to lie.  Prints the table and writes it as
Markdown to OUT/table.md.

usage: report.py OUT
       report.py --runs   the runs of a round, one a line, for scripts/bench
"""

import glob
import json
import os
import re
import statistics
import sys

NS_PER = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_rounds(out):
    rounds = []
    for folder in sorted(glob.glob(os.path.join(out, "r[0-9]*"))):
        runs = {}
        for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
            # A program writes nothing when no benchmark of it matched.
            if os.path.getsize(path) == 0:
                continue
            with open(path) as f:
                for b in json.load(f)["benchmarks"]:
                    if b.get("error_occurred"):
                        sys.exit(f"{path}: {b['name']}: {b.get('error_message')}")
                    key = re.sub(r"/(manual_time|iterations:\d+)", "",
                                 b.get("run_name", b["name"]))
                    runs[key] = b
        rounds.append(runs)
    return rounds


def load_counted(out):
    """Instructions per iteration of each counted benchmark: its last dump
    (the run Google Benchmark reports) over that run's iterations."""
    counted = {}
    for _, name in COUNTED:
        base = os.path.join(out, "instructions", name)
        dumps = sorted(glob.glob(base + ".callgrind.*"),
                       key=lambda p: int(p.rsplit(".", 1)[1]))
        if not dumps or not os.path.exists(base + ".json"):
            continue
        with open(dumps[-1]) as f:
            total = next(int(l.split()[1]) for l in f if l.startswith("summary:"))
        with open(base + ".json") as f:
            iterations = json.load(f)["benchmarks"][0]["iterations"]
        counted[name] = total / iterations
    return counted


def ns(runs, name):
    b = runs[name]
    return b["real_time"] * NS_PER[b.get("time_unit", "ns")]


def ratio(a, b):
    return lambda runs: ns(runs, a) / ns(runs, b)


def peak(runs, mode):
    index = ("log", "bare", "empty", "bare-empty").index(mode)
    return runs[f"BM_PeakMemory/{index}"]["peak_rss_kb"]


def text_memory(runs):
    """Each side's text: its peak with the text above its peak without."""
    return ((peak(runs, "log") - peak(runs, "empty")) /
            (peak(runs, "bare") - peak(runs, "bare-empty")))


def counter(name, field, scale=1.0):
    return lambda runs: runs[name][field] * scale


def spread_of(values):
    """Median and half the interquartile range (0 for a single value)."""
    median = statistics.median(values)
    if len(values) < 2:
        return median, 0.0
    q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return median, (q3 - q1) / 2


def over_rounds(rounds, figure):
    values = []
    for runs in rounds:
        try:
            values.append(figure(runs))
        except KeyError:
            continue
    if not values:
        return None
    return spread_of(values) + (len(values),)


def digits(value):
    if abs(value) >= 100:
        return 0
    return 2 if abs(value) >= 0.1 or value == 0 else 4


def show(stat, unit=""):
    if stat is None:
        return "not run"
    median, spread, _ = stat
    d = digits(median)
    return f"{median:.{d}f}{unit} (±{spread:.{d}f})"


M = 1000000
SIZES = (100, 1000, 10000, 100000, M)
TIME = "--benchmark_min_time=0.1"

# What a round runs.  A pair is two sides, the program's and bare Qt's (or
# two of the program's), run right after each other, each in a process of
# its own; a single run is one side alone, in the first ROUNDS rounds (0:
# every round).  A side is the benchmarks it runs, by name up to their
# arguments; the benchmarks of one log size run in one process, which
# builds the log once.
RUNS = [
    # ("pair", name, program, program's side, bare side, options)
    ("pair", f"log-{n}", "bench_log",
     [f"BM_Entry/{n}", f"BM_EntryAfterEdit/{n}", f"BM_EntryAfterPaste/{n}"],
     [f"BM_BareAppend/{n}", f"BM_BareAppendAfterEdit/{n}",
      f"BM_BareAppendAfterPaste/{n}", f"BM_BarePaste/{n}"], [TIME])
    for n in SIZES
] + [
    ("pair", "event", "bench_loop", ["BM_FetchDispatch"], ["BM_BareDelivery"], [TIME]),
    ("pair", "event-busy", "bench_loop",
     ["BM_FetchDispatchBusy"], ["BM_BareDeliveryBusy"], [TIME]),
    ("pair", "focus", "bench_loop",
     ["BM_FetchDispatchFocus"], ["BM_BareFocusDelivery"], [TIME]),
    ("pair", "pingpong", "bench_loop",
     ["BM_FocusPingPong"], ["BM_BareFocusPingPong"], [TIME]),
    ("pair", "event-traced", "bench_loop",
     ["BM_FetchDispatchTraced"], ["BM_FetchDispatchUntraced"], [TIME]),
    ("pair", "focus-traced", "bench_loop",
     ["BM_FetchDispatchFocusTraced"], ["BM_FetchDispatchFocusUntraced"], [TIME]),
    ("pair", "pingpong-traced", "bench_loop",
     ["BM_FocusPingPongTraced"], ["BM_FocusPingPongUntraced"], [TIME]),
    ("pair", "focus-layers", "bench_loop",
     ["BM_FetchDispatchFocusLayers"], ["BM_FetchDispatchFocusTraced"], [TIME]),
    ("pair", "pingpong-layers", "bench_loop",
     ["BM_FocusPingPongLayers"], ["BM_FocusPingPongTraced"], [TIME]),
    ("pair", "compose", "bench_compose", ["BM_Entry"], ["BM_BareAppend"], [TIME]),
    ("pair", "memory", "bench_process",
     ["BM_PeakMemory/0"], ["BM_PeakMemory/1"], ["--entries=1000000"]),
    # ("single", name, program, rounds, benchmarks, options)
    ("single", "memory.empty", "bench_process", 0,
     ["BM_PeakMemory/2", "BM_PeakMemory/3"], ["--entries=1000000"]),
    ("single", "idle", "bench_process", 3, ["BM_IdleCpu"], ["--idle_seconds=5"]),
]


# Benchmarks counted once each under callgrind, their timed loop alone
# (bench::CountedLoop): (program, benchmark).
COUNTED = [
    ("bench_loop", "BM_FetchDispatch"),
    ("bench_loop", "BM_BareDelivery"),
    ("bench_loop", "BM_FetchDispatchBusy"),
    ("bench_loop", "BM_BareDeliveryBusy"),
]


def benchmark_filter(names):
    """Google Benchmark's filter for exactly these benchmarks, whatever
    arguments follow their names."""
    return "^(" + "|".join(re.escape(n) for n in names) + ")(/|$)"


def print_runs():
    """One line a run: pair NAME PROGRAM FILTER FILTER OPTION..., or single
    NAME PROGRAM ROUNDS FILTER OPTION..."""
    for run in RUNS:
        if run[0] == "pair":
            _, name, program, first, second, options = run
            fields = ["pair", name, program, benchmark_filter(first),
                      benchmark_filter(second)]
        else:
            _, name, program, rounds, names, options = run
            fields = ["single", name, program, str(rounds), benchmark_filter(names)]
        print(" ".join(fields + options))
    for program, name in COUNTED:
        print(" ".join(["counted", name, program, benchmark_filter([name])]))


FIGURES = [
    # (figure, how to work it out, target, at most (True) or under)
    ("entry into a log of 10,000 lines / bare append into 10,000",
     ratio("BM_Entry/10000", "BM_BareAppend/10000"), 1.05, True),
    ("entry into a log of 100,000 lines / bare append into 100,000",
     ratio("BM_Entry/100000", "BM_BareAppend/100000"), 1.05, True),
    ("entry into a log of 1,000,000 lines / bare append into 1,000,000",
     ratio(f"BM_Entry/{M}", f"BM_BareAppend/{M}"), 1.05, True),
    ("entry at 10,000 lines / entry at 100 lines",
     ratio("BM_Entry/10000", "BM_Entry/100"), 2, True),
    ("entry at 1,000,000 lines / entry at 100 lines",
     ratio(f"BM_Entry/{M}", "BM_Entry/100"), 1.2, True),
    ("first entry after a 1-char edit at the start, 1,000,000 lines / bare",
     ratio(f"BM_EntryAfterEdit/{M}/0", f"BM_BareAppendAfterEdit/{M}/0"), 1.05, True),
    ("the same, edit in the middle",
     ratio(f"BM_EntryAfterEdit/{M}/50", f"BM_BareAppendAfterEdit/{M}/50"), 1.05, True),
    ("the same, edit at the end",
     ratio(f"BM_EntryAfterEdit/{M}/100", f"BM_BareAppendAfterEdit/{M}/100"), 1.05, True),
    ("first entry after a 1 MB paste into 1,000,000 lines / bare, same paste",
     ratio(f"BM_EntryAfterPaste/{M}", f"BM_BareAppendAfterPaste/{M}"), 1.05, True),
    ("entry while an input method composes in a long line mid-log / bare append",
     ratio("BM_Entry/composing:1/where:0", "BM_BareAppend/where:0"), 1.05, True),
    ("the same, the long line last, the caret at its end",
     ratio("BM_Entry/composing:1/where:1", "BM_BareAppend/where:1"), 1.05, True),
    ("one event through fetch and dispatch / bare Qt delivery",
     ratio("BM_FetchDispatch", "BM_BareDelivery"), 1.1, True),
    ("100 events posted at once, through fetch and dispatch / bare Qt delivery",
     ratio("BM_FetchDispatchBusy", "BM_BareDeliveryBusy"), 1.1, True),
    ("a focus change through fetch and dispatch / bare Qt, one filter",
     ratio("BM_FetchDispatchFocus", "BM_BareFocusDelivery"), 1.5, True),
    ("one event through fetch and dispatch, traced to a file / untraced",
     ratio("BM_FetchDispatchTraced", "BM_FetchDispatchUntraced"), 1.2, True),
    ("a focus change through fetch and dispatch, traced / untraced",
     ratio("BM_FetchDispatchFocusTraced", "BM_FetchDispatchFocusUntraced"), 1.2, True),
    ("a focus change, traced with --layers / traced",
     ratio("BM_FetchDispatchFocusLayers", "BM_FetchDispatchFocusTraced"), 1.2, True),
    ("text's memory above no text, 1,000,000 lines: log / bare",
     text_memory, 1.05, True),
    ("CPU time over 5 s idle (ms)",
     counter("BM_IdleCpu", "idle_cpu_ms"), 10, False),
]


def us(name):
    return lambda runs: ns(runs, name) / 1e3


REFERENCE = [
    ("entry / bare append at 100 lines",
     ratio("BM_Entry/100", "BM_BareAppend/100"), ""),
    ("entry / bare append at 1,000 lines",
     ratio("BM_Entry/1000", "BM_BareAppend/1000"), ""),
    ("first entry after a 1 MB paste: at 1,000,000 lines / at 100",
     ratio(f"BM_EntryAfterPaste/{M}", "BM_EntryAfterPaste/100"), ""),
    ("bare Qt's append after the same paste: at 1,000,000 / at 100",
     ratio(f"BM_BareAppendAfterPaste/{M}", "BM_BareAppendAfterPaste/100"), ""),
    ("first entry after a 1 MB paste, 1,000,000 lines / bare Qt's paste", ratio(f"BM_EntryAfterPaste/{M}", f"BM_BarePaste/{M}"), ""),
    ("entry with the caret in a long line mid-log, no composition / bare append",
     ratio("BM_Entry/composing:0/where:0", "BM_BareAppend/where:0"), ""),
    ("the same, the long line last", ratio("BM_Entry/composing:0/where:1",
                                           "BM_BareAppend/where:1"), ""),
    ("focus there and back, 4 entries into 1,000 lines / bare Qt, the same entries",
     ratio("BM_FocusPingPong", "BM_BareFocusPingPong"), ""),
    ("focus ping-pong with its 4 entries, traced to a file / untraced",
     ratio("BM_FocusPingPongTraced", "BM_FocusPingPongUntraced"), ""),
    ("focus ping-pong, traced with --layers / traced",
     ratio("BM_FocusPingPongLayers", "BM_FocusPingPongTraced"), ""),
] + [
    (f"entry at {n:,} lines", us(f"BM_Entry/{n}"), " us")
    for n in (100, 1000, 10000, 100000, M)
] + [
    (f"bare append at {n:,} lines", us(f"BM_BareAppend/{n}"), " us")
    for n in (100, 1000, 10000, 100000, M)
] + [
    ("first entry after an edit in the middle, 1,000,000 lines",
     us(f"BM_EntryAfterEdit/{M}/50"), " us"),
    ("bare append after the same edit", us(f"BM_BareAppendAfterEdit/{M}/50"), " us"),
    ("first entry after a 1 MB paste, 100 lines", us("BM_EntryAfterPaste/100"), " us"),
    ("first entry after a 1 MB paste, 1,000,000 lines",
     us(f"BM_EntryAfterPaste/{M}"), " us"),
    ("the 1 MB paste itself in bare Qt, 1,000,000 lines", us(f"BM_BarePaste/{M}"), " us"),
    ("fetch and dispatch, one event", us("BM_FetchDispatch"), " us"),
    ("bare delivery, one event", us("BM_BareDelivery"), " us"),
    ("fetch and dispatch, 100 events posted at once", us("BM_FetchDispatchBusy"), " us"),
    ("bare delivery, 100 events posted at once", us("BM_BareDeliveryBusy"), " us"),
    ("focus change, fetch and dispatch", us("BM_FetchDispatchFocus"), " us"),
    ("focus change, bare delivery", us("BM_BareFocusDelivery"), " us"),
    ("peak RSS, log of 1,000,000 lines", lambda r: peak(r, "log") / 1024, " MiB"),
    ("peak RSS, bare widget with the same text", lambda r: peak(r, "bare") / 1024, " MiB"),
    ("peak RSS, no text", lambda r: peak(r, "empty") / 1024, " MiB"),
    ("CPU time of focus-bench's start-up", counter("BM_IdleCpu", "startup_cpu_ms"), " ms"),
]

INSTRUCTIONS = [
    # (figure, program's benchmark, bare Qt's, target)
    ("one event through fetch and dispatch, instructions / bare Qt delivery",
     "BM_FetchDispatch", "BM_BareDelivery", 1.1),
    ("100 events posted at once, instructions / bare Qt delivery",
     "BM_FetchDispatchBusy", "BM_BareDeliveryBusy", 1.1),
]

REAL_INPUT = [
    # (figure, key in real_input.json, target)
    ("CPU per real click, ~0 lines: program / bare Qt", "cpu_0", 1.05),
    ("CPU per real click, ~1,000,000 lines: program / bare Qt", "cpu_1m", 1.1),
    ("click to log pixels, ~0 lines: program / bare Qt", "latency_0", 1.05),
    ("click to log pixels, ~1,000,000 lines: program / bare Qt", "latency_1m", 1.1),
    ("CPU per logged click, bursts 1 ms apart: program / bare Qt", "burst_1ms", 1.05),
    ("CPU per logged click, bursts 100 us apart: program / bare Qt", "burst_100us", 1.05),
    ("instructions per click, 1,000 clicks 1 ms apart under valgrind: program / bare Qt",
     "backlog_ir", 1.1),
    ("start-up CPU to a shown, idle window: program / bare Qt", "startup_cpu", 1.05),
    ("start-up instructions (callgrind) to a shown, idle window: program / bare Qt",
     "startup_ir", 1.05),
]


def main():
    if sys.argv[1] == "--runs":
        print_runs()
        return 0
    out = sys.argv[1]
    rounds = load_rounds(out)
    lines = []
    md = ["| figure | median (± spread) | target | result |",
          "| --- | --- | --- | --- |"]
    width = max(len(f[0]) for f in FIGURES + REAL_INPUT + INSTRUCTIONS) + 2
    over = 0
    counted = 0

    def row(figure, stat, target, at_most, unit=""):
        nonlocal over, counted
        if stat is None:
            result = "not run"
        else:
            counted += 1
            ok = stat[0] <= target if at_most else stat[0] < target
            over += not ok
            result = "ok" if ok else "over"
        kind = "≤" if at_most else "<"
        lines.append(f"{figure:<{width}}{show(stat, unit):>20}  {kind} {target:<6g}{result}")
        md.append(f"| {figure} | {show(stat, unit)} | {kind} {target:g}{unit} | {result} |")

    machine_path = os.path.join(out, "machine.txt")
    if os.path.exists(machine_path):
        machine = dict(l.rstrip("\n").split(" ", 1) for l in open(machine_path) if " " in l)
        said = (f"{machine.get('cpus', '?')} CPUs ({machine.get('model', '?')}), "
                f"load average {machine.get('load_before', '?')} before the run, "
                f"{machine.get('load_after', '?')} after")
        lines.append(f"machine: {said}")
        md[:0] = [f"Machine: {said}.", ""]
    lines.append(f"{len(rounds)} rounds; median (± half the interquartile range)")
    for figure, how, target, at_most in FIGURES:
        row(figure, over_rounds(rounds, how), target, at_most)

    instructions = load_counted(out)
    if instructions:
        lines.append("")
        lines.append("instructions under callgrind, the timed loop alone, one run each")
        md.append("")
        md.append("| instructions (callgrind), one run | program / bare Qt | target | result |")
        md.append("| --- | --- | --- | --- |")
        for figure, a, b, target in INSTRUCTIONS:
            stat = ((instructions[a] / instructions[b], 0.0, 1)
                    if a in instructions and b in instructions else None)
            row(figure, stat, target, True)

    real_path = os.path.join(out, "real_input.json")
    if os.path.exists(real_path):
        with open(real_path) as f:
            real = json.load(f)
        lines.append("")
        lines.append(f"real input under Xvfb: {real['rounds']} rounds of "
                     f"{real['clicks']} clicks {real['interval_ms']} ms apart")
        md.append("")
        md.append("| real input, under Xvfb with openbox | median (± spread) | target | result |")
        md.append("| --- | --- | --- | --- |")
        for figure, key, target in REAL_INPUT:
            values = real["ratios"].get(key, [])
            row(figure, spread_of(values) + (len(values),) if values else None, target, True)

    lines.append("")
    lines.append("for reference, no target:")
    md.append("")
    md.append("| for reference | median (± spread) |")
    md.append("| --- | --- |")
    w2 = max(len(r[0]) for r in REFERENCE) + 2
    for figure, how, unit in REFERENCE:
        stat = over_rounds(rounds, how)
        lines.append(f"  {figure:<{w2}}{show(stat, unit)}")
        md.append(f"| {figure} | {show(stat, unit)} |")
    for _, name in COUNTED:
        if name in instructions:
            label = f"instructions per iteration, {name}"
            lines.append(f"  {label:<{w2}}{instructions[name]:.0f}")
            md.append(f"| {label} | {instructions[name]:.0f} |")
    if os.path.exists(real_path):
        for key, label in real.get("labels", {}).items():
            values = real["values"].get(key, [])
            if values:
                stat = spread_of(values) + (len(values),)
                lines.append(f"  {label:<{w2}}{show(stat)}")
                md.append(f"| {label} | {show(stat)} |")

    lines.append("")
    lines.append(f"{over} of {counted} over target; results in {out}")
    print("\n".join(lines))
    with open(os.path.join(out, "table.md"), "w") as f:
        f.write("\n".join(md) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
