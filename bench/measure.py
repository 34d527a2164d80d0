#!/usr/bin/env python3
"""Times shell commands and reports throughput, ratios and peak memory.

  measure.py run RESULTS LABEL BYTES COMMAND   run COMMAND (sh -c) a few times; append the
                                              best wall time and the peak resident memory
                                              of its largest process to the RESULTS file
  measure.py report RESULTS [BASELINE]        print the table, with each row's speed as a
                                              ratio to the row labelled BASELINE
  measure.py pair RESULTS JOB LABEL COMMAND OTHER_LABEL OTHER_COMMAND KIND [SETUP]
                                              run the two commands in turn, BENCH_RUNS times
                                              each, SETUP (untimed) before every run; append
                                              both medians, the median of the runs' ratios
                                              and COMMAND's peak memory. KIND "peer": the
                                              other's time over ours (how many times faster);
                                              "floor": ours over the other's
  measure.py pairs RESULTS                    print the table of those rows
  measure.py path RESULTS PATH SETUP OURS FLOOR [PEER_LABEL PEER]
                                              run ours, the I/O floor and the peer (if any)
                                              in turn, BENCH_RUNS rounds, the order turning
                                              round each time, SETUP (untimed) before every
                                              run; append the medians, the medians of the
                                              rounds' ratios and our peak memory
  measure.py paths RESULTS                    print those rows as one table (Markdown)
  measure.py turns RESULTS LABEL BEFORE COMMAND [LABEL BEFORE COMMAND...]
                                              run the commands one after another, BENCH_RUNS
                                              rounds, each round starting one further on,
                                              each after its BEFORE (emptying its output,
                                              say): timed with it, its memory not counted;
                                              append each command's median, fastest and
                                              slowest time and its peak memory
  measure.py turnstable RESULTS BASELINE [EXTRA]
                                              print the table of those rows, each time also
                                              as a ratio to BASELINE's, with the columns of
                                              the TSV file EXTRA (a header line, then a label
                                              and its values a line) after them
"""
import os
import subprocess
import sys
import tempfile
import time

REPEAT = int(os.environ.get("BENCH_REPEAT", "3"))
GNU_TIME = "/usr/bin/time"  # Debian package time; without it peaks show as 0


def run_once(command):
    """Wall seconds and peak resident KiB (0 when GNU time is missing) of one run."""
    # GNU time forks from a small process of its own; a child forked from this
    # interpreter would report the interpreter's memory as its own peak.
    with tempfile.NamedTemporaryFile("r") as peak_file:
        argv = ["sh", "-c", command]
        if os.path.exists(GNU_TIME):
            argv = [GNU_TIME, "-f", "%M", "-o", peak_file.name] + argv
        start = time.monotonic()
        code = subprocess.call(argv)
        elapsed = time.monotonic() - start
        text = peak_file.read().strip().splitlines()
        peak = int(text[-1]) if text and text[-1].isdigit() else 0
    return code, elapsed, peak


def run(results, label, nbytes, command):
    best = None
    peak = 0
    for _ in range(REPEAT):
        code, elapsed, kib = run_once(command)
        if code != 0:
            print(f"  ! {label}: exit status {code}: {command}", file=sys.stderr)
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, kib)
    with open(results, "a") as f:
        f.write(f"{label}\t{nbytes}\t{best:.4f}\t{peak}\n")
    print(f"  {label:<44} {best:8.3f} s {int(nbytes) / best / 1e6:9.1f} MB/s {peak / 1024:8.1f} MiB peak")


def report(results, baseline=None):
    rows = [line.rstrip("\n").split("\t") for line in open(results) if line.strip()]
    base = None
    for label, nbytes, secs, _ in rows:
        if label == baseline:
            base = int(nbytes) / float(secs)
    print(f"{'':<46}{'seconds':>9} {'MB/s':>9} {'ratio':>7} {'peak MiB':>9}")
    for label, nbytes, secs, peak in rows:
        speed = int(nbytes) / float(secs)
        ratio = f"{speed / base:7.2f}" if base else "      -"
        print(f"  {label:<44}{float(secs):9.3f} {speed / 1e6:9.1f} {ratio} {int(peak) / 1024:9.1f}")
    if baseline:
        print(f"  (ratio: speed relative to '{baseline}'; above 1 is faster)")


RUNS = int(os.environ.get("BENCH_RUNS", "7"))


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def pair(results, job, label, command, other_label, other_command, kind, setup=None):
    """Each round runs both, the first one first in even rounds and last in odd ones."""
    ours, others, ratios, peak = [], [], [], 0
    for round_ in range(RUNS):
        timed = {}
        for which in ((0, 1) if round_ % 2 == 0 else (1, 0)):
            if setup:
                subprocess.call(["sh", "-c", setup])
            code, elapsed, kib = run_once(command if which == 0 else other_command)
            if code != 0:
                print(f"  ! exit status {code}: {command if which == 0 else other_command}", file=sys.stderr)
            timed[which] = elapsed
            if which == 0:
                peak = max(peak, kib)
        ours.append(timed[0])
        others.append(timed[1])
        ratios.append(timed[1] / timed[0] if kind == "peer" else timed[0] / timed[1])
    with open(results, "a") as f:
        f.write("\t".join([job, label, f"{median(ours):.4f}", other_label, f"{median(others):.4f}",
                           kind, f"{median(ratios):.3f}", str(peak)]) + "\n")
    print(f"  {job:<12} {label:<22} {median(ours):7.3f} s  {other_label:<26} {median(others):7.3f} s  "
          f"{describe(kind, median(ratios)):<16} {peak / 1024:5.1f} MiB")


def describe(kind, ratio):
    return f"{ratio:.2f}x faster" if kind == "peer" else f"{ratio:.2f}x the floor"


def pairs(results):
    print(f"  {'job':<12} {'ours':<22} {'seconds':>9}  {'against':<26} {'seconds':>9}  {'ratio':<16} {'peak':>9}")
    for line in open(results):
        if not line.strip():
            continue
        job, label, secs, other_label, other_secs, kind, ratio, peak = line.rstrip("\n").split("\t")
        print(f"  {job:<12} {label:<22} {float(secs):7.3f} s  {other_label:<26} {float(other_secs):7.3f} s  "
              f"{describe(kind, float(ratio)):<16} {int(peak) / 1024:5.1f} MiB")
    print(f"  (each ratio the median of {RUNS} rounds, the two commands run in turn in each)")


def path(results, name, setup, ours, floor, peer_label="", peer=""):
    commands = [ours, floor] + ([peer] if peer else [])
    times = [[] for _ in commands]
    to_floor, to_peer, peak = [], [], 0
    for round_ in range(RUNS):
        timed = {}
        for k in range(len(commands)):
            which = (k + round_) % len(commands)
            subprocess.call(["sh", "-c", setup])
            code, elapsed, kib = run_once(commands[which])
            if code != 0:
                print(f"  ! exit status {code}: {commands[which]}", file=sys.stderr)
            timed[which] = elapsed
            if which == 0:
                peak = max(peak, kib)
        for which, elapsed in timed.items():
            times[which].append(elapsed)
        to_floor.append(timed[0] / timed[1])
        if peer:
            to_peer.append(timed[2] / timed[0])
    row = [name, f"{median(times[0]):.4f}", f"{median(times[1]):.4f}", f"{median(to_floor):.3f}",
           peer_label, f"{median(times[2]):.4f}" if peer else "", f"{median(to_peer):.3f}" if peer else "", str(peak)]
    with open(results, "a") as f:
        f.write("\t".join(row) + "\n")
    print(f"  {name:<44} {median(times[0]):7.3f} s  {median(to_floor):5.2f}x the floor  "
          + (f"{median(to_peer):5.2f}x {peer_label}  " if peer else "") + f"{peak / 1024:4.1f} MiB", flush=True)


def paths(results):
    print("| path | ours | I/O floor | ours / floor | best peer | peer | peer / ours | peak |")
    print("|---|---|---|---|---|---|---|---|")
    for line in open(results):
        if not line.strip():
            continue
        name, ours, floor, to_floor, peer_label, peer, to_peer, peak = line.rstrip("\n").split("\t")
        peer_cells = f"{peer_label} | {float(peer):.3f} s | {float(to_peer):.2f}×" if peer else " | | "
        print(f"| {name} | {float(ours):.3f} s | {float(floor):.3f} s | {float(to_floor):.2f}× | {peer_cells} | "
              f"{int(peak) / 1024:.1f} MiB |")
def turns(results, labelled):
    """Round r runs the commands from the r-th on, so none is always first or always last."""
    labels, befores, commands = labelled[0::3], labelled[1::3], labelled[2::3]
    times = [[] for _ in commands]
    peaks = [0] * len(commands)
    for round_ in range(RUNS):
        for k in range(len(commands)):
            i = (round_ + k) % len(commands)
            # Apart, so that a large directory's removal does not count as the peak.
            start = time.monotonic()
            code = subprocess.call(["sh", "-c", befores[i]])
            before = time.monotonic() - start
            if code == 0:
                code, elapsed, kib = run_once(commands[i])
            if code != 0:
                print(f"  ! {labels[i]}: exit status {code}", file=sys.stderr)
            times[i].append(before + elapsed)
            peaks[i] = max(peaks[i], kib)
    with open(results, "a") as f:
        for label, t, peak in zip(labels, times, peaks):
            f.write(f"{label}\t{median(t):.4f}\t{min(t):.4f}\t{max(t):.4f}\t{peak}\n")
            print(f"  {label:<28} {median(t):8.3f} s  ({min(t):.3f} to {max(t):.3f})  {peak / 1024:7.1f} MiB")


def turnstable(results, baseline, extra=None):
    rows = [line.rstrip("\n").split("\t") for line in open(results) if line.strip()]
    base = next((float(r[1]) for r in rows if r[0] == baseline), None)
    head, more = [], {}
    if extra:
        lines = [line.rstrip("\n").split("\t") for line in open(extra) if line.strip()]
        head = lines[0][1:]
        more = {line[0]: line[1:] for line in lines[1:]}
    width = max(len(r[0]) for r in rows) + 2
    print(f"  {'':<{width}}{'seconds':>9} {'ratio':>8} {'peak MiB':>9}" + "".join(f" {h:>10}" for h in head))
    for label, secs, _, _, peak in rows:
        ratio = f"{float(secs) / base:7.2f}x" if base else "       -"
        cells = more.get(label, [""] * len(head))
        print(f"  {label:<{width}}{float(secs):9.3f} {ratio} {int(peak) / 1024:9.1f}" +
              "".join(f" {c:>10}" for c in cells))
    print(f"  (each time the median of {RUNS} rounds in which every command runs once, in turn;"
          f" ratio: the time over {baseline}'s)")


if __name__ == "__main__":
    if len(sys.argv) >= 6 and sys.argv[1] == "run":
        run(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    elif len(sys.argv) in (9, 10) and sys.argv[1] == "pair":
        pair(*sys.argv[2:])
    elif len(sys.argv) in (7, 9) and sys.argv[1] == "path":
        path(*sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "paths":
        paths(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "pairs":
        pairs(sys.argv[2])
    elif len(sys.argv) >= 6 and len(sys.argv) % 3 == 0 and sys.argv[1] == "turns":
        turns(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "turnstable":
        turnstable(*sys.argv[2:])
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "report":
        report(sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
    else:
        sys.exit(__doc__)
