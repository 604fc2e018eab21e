#!/usr/bin/env python3
"""Measures the program against the baseline and prints one table.

usage: measure.py PROGRAM BASELINE [--wasi PROGRAM.wasm] [--update-readme]"""
import datetime
import os
import platform
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "out")
ROUNDS = 9
# Peak resident memory read by GNU time varies by up to about 100 KiB from run
# to run of the same command here; medians closer than this count as the same.
NOISE_KIB = 128
BIG, CALLGRIND, SMALL = 1_000_000, 100_000, 1_000


def generate(cycles):
    path = os.path.join(OUT, f"in-{cycles}.txt")
    with open(path, "w") as f:
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), str(cycles)],
                       stdout=f, check=True)
    return path


def sh(command):
    """Runs a shell command; returns its wall time in seconds."""
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], check=True)
    return time.perf_counter() - start


def instructions(program, input_path):
    """Whole-process instructions counted by callgrind."""
    with open(input_path) as stdin:
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
            stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            check=True)
    return int(re.search(r"Collected : (\d+)", run.stderr).group(1))


def peak_kib(program, input_path):
    """Median over nine runs of peak resident memory, from GNU time."""
    readings = []
    for _ in range(9):
        with open(input_path) as stdin:
            run = subprocess.run(["/usr/bin/time", "-f", "%M", program], stdin=stdin,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 text=True, check=True)
        readings.append(int(run.stderr.strip().splitlines()[-1]))
    return int(statistics.median(readings))


def write_sizes(program, input_path):
    """Byte counts of the program's write calls, traced by strace."""
    trace = os.path.join(OUT, "strace.txt")
    sh(f"strace -f -e trace=write -e signal=none -o {trace} {program} <{input_path} "
       "| cat >/dev/null")
    sizes = []
    with open(trace) as f:
        for line in f:
            m = re.search(r"\bwrite\(1,.*= (\d+)$", line.strip())
            if m:
                sizes.append(int(m.group(1)))
    return sizes


def machine():
    cpu = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}"


def wasi_ratio(program, wasm, input_path, expected):
    """The WASI build under tools/wasi-run against the native program on the
    same input, as the median of pair ratios over three alternating rounds,
    once its output is checked to be the same."""
    wasi_run = os.path.join(HERE, "..", "tools", "wasi-run")
    actual = os.path.join(OUT, "actual-wasi.txt")
    sh(f"{wasi_run} {wasm} <{input_path} >{actual}")
    if subprocess.run(["cmp", "-s", expected, actual]).returncode != 0:
        sys.exit("the WASI build's output differs from the baseline's")
    ratios, wasi_times = [], []
    for _ in range(3):
        native = sh(f"{program} <{input_path} | cat >/dev/null")
        under_node = sh(f"{wasi_run} {wasm} <{input_path} | cat >/dev/null")
        ratios.append(under_node / native)
        wasi_times.append(under_node)
    return statistics.median(wasi_times), statistics.median(ratios)


def main():
    program, baseline = sys.argv[1], sys.argv[2]
    wasm = sys.argv[sys.argv.index("--wasi") + 1] if "--wasi" in sys.argv else None
    os.makedirs(OUT, exist_ok=True)
    big, mid, small = generate(BIG), generate(CALLGRIND), generate(SMALL)
    one = os.path.join(OUT, "in-one.txt")
    with open(one, "w") as f:
        f.write("1 4 0\n")

    expected = os.path.join(OUT, "expected.txt")
    actual = os.path.join(OUT, "actual.txt")
    sh(f"{baseline} <{big} >{expected}")
    sh(f"{program} <{big} >{actual}")
    if subprocess.run(["cmp", "-s", expected, actual]).returncode != 0:
        sys.exit("the program's output differs from the baseline's")
    out_bytes = os.path.getsize(expected)

    commands = {
        "program": f"{program} <{big} | cat >/dev/null",
        "baseline": f"{baseline} <{big} | cat >/dev/null",
        "floor": f"cat {expected} | cat >/dev/null",
    }
    times = {name: [] for name in commands}
    order = list(commands)
    for round_ in range(ROUNDS):
        for name in order[round_ % 3:] + order[:round_ % 3]:
            times[name].append(sh(commands[name]))
    speedup = statistics.median(b / p for b, p in zip(times["baseline"], times["program"]))
    over_floor = statistics.median(p / f for p, f in zip(times["program"], times["floor"]))
    median = {name: statistics.median(t) for name, t in times.items()}

    per_cycle = {name: instructions(path, mid) / CALLGRIND
                 for name, path in (("program", program), ("baseline", baseline))}
    cold = {name: instructions(path, one)
            for name, path in (("program", program), ("baseline", baseline))}
    peak = {(name, n): peak_kib(path, p)
            for name, path in (("program", program), ("baseline", baseline))
            for n, p in ((SMALL, small), (BIG, big))}
    sizes = {name: write_sizes(path, big)
             for name, path in (("program", program), ("baseline", baseline))}
    mib = out_bytes / 2**20
    per_mib = {name: len(s) / mib for name, s in sizes.items()}
    smallest_but_last = min(sizes["program"][:-1]) if len(sizes["program"]) > 1 else 0

    def met(ok):
        return "yes" if ok else "NO"

    wasi_rows = []
    if wasm is not None:
        wasi_time, ratio = wasi_ratio(program, wasm, big, expected)
        wasi_rows = [
            ("raddoppio.wasm under tools/wasi-run, wall time (s)", f"{wasi_time:.3f}", "", "",
             "", ""),
            ("  over the native program (median of pair ratios)", f"{ratio:.1f}x", "", "", "",
             ""),
        ]

    rows = [
        ("throughput, median wall time (s)", f"{median['program']:.3f}",
         f"{median['baseline']:.3f}", f"floor {median['floor']:.3f}", "", ""),
        # Where moving the bytes through the pipe takes most of the baseline's
        # time, no program can be 4 times as fast: being as fast as the pipe
        # itself then meets the target.
        ("  speed-up over baseline (median of pair ratios)", f"{speedup:.2f}x", "", "",
         ">= 4x, or within 1.05x of the floor",
         "yes (>= 4x)" if speedup >= 4 else "yes (floor)" if over_floor <= 1.05 else "NO"),
        ("  time over floor (median of pair ratios)", f"{over_floor:.2f}x", "", "",
         "<= 2x", met(over_floor <= 2)),
        (f"instructions per cycle ({CALLGRIND:,} cycles)", f"{per_cycle['program']:,.0f}",
         f"{per_cycle['baseline']:,.0f}", "", "<= 1,200", met(per_cycle["program"] <= 1200)),
        ("cold start instructions (1 4 0)", f"{cold['program']:,}", f"{cold['baseline']:,}",
         "", "<= baseline + 5%", met(cold["program"] <= cold["baseline"] * 1.05)),
        (f"peak resident KiB, {SMALL:,} cycles", f"{peak[('program', SMALL)]:,}",
         f"{peak[('baseline', SMALL)]:,}", "", "", ""),
        (f"peak resident KiB, {BIG:,} cycles", f"{peak[('program', BIG)]:,}",
         f"{peak[('baseline', BIG)]:,}", "", "flat; <= baseline + 1 MiB",
         met(abs(peak[("program", BIG)] - peak[("program", SMALL)]) <= NOISE_KIB
             and max(peak[("program", SMALL)], peak[("program", BIG)])
             <= min(peak[("baseline", SMALL)], peak[("baseline", BIG)]) + 1024)),
        ("write calls per MiB of output", f"{per_mib['program']:.1f}",
         f"{per_mib['baseline']:.1f}", "", "<= 16", met(per_mib["program"] <= 16.01)),
        ("  smallest write but the last (bytes)", f"{smallest_but_last:,}",
         f"{min(sizes['baseline'][:-1]):,}", "", ">= 65,536",
         met(smallest_but_last >= 65536)),
    ] + wasi_rows
    header = ("measure", "raddoppio", "baseline", "", "target", "met")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(6)]
    lines = [
        f"date: {datetime.date.today().isoformat()}; machine: {machine()}",
        f"input: {BIG:,} cycles, {os.path.getsize(big):,} bytes in, {out_bytes:,} bytes "
        f"out; outputs identical: yes; {ROUNDS} alternating rounds",
        "",
        "| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |",
        "|" + "|".join("-" * (w + 2) for w in widths) + "|",
    ]
    lines += ["| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |" for r in rows]
    table = "\n".join(lines)
    print(table)

    if "--update-readme" in sys.argv[3:]:
        readme = os.path.join(HERE, "README.md")
        with open(readme) as f:
            text = f.read()
        begin, end = "<!-- table -->\n", "<!-- end of table -->\n"
        head, rest = text.split(begin, 1)
        tail = rest.split(end, 1)[1]
        with open(readme, "w") as f:
            f.write(head + begin + "```\n" + table + "\n```\n" + end + tail)


if __name__ == "__main__":
    main()
