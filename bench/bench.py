#!/usr/bin/env python3
"""Measures the menu against the plainest version of itself (naive.cpp) and
prints the figures side by side. Run by hand from the top of the checkout:

    python3 bench/bench.py

It needs cmake, ninja, g++, valgrind and strace, and about 2.2 GB in the
temporary folder for its inputs, which it removes afterwards."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = 5  # times are the best of this many


def build(work):
    for preset in ("release", "portable"):
        subprocess.run(["cmake", "--preset", preset], cwd=TOP, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", preset, "--target", "menu"], cwd=TOP,
                       check=True, stdout=subprocess.DEVNULL)
    built = {}
    for name in ("naive", "measure"):
        built[name] = os.path.join(work, name)
        # The same compiler and optimisation as the release build of the menu.
        subprocess.run(["g++", "-std=c++17", "-O3", "-DNDEBUG", "-o", built[name],
                        os.path.join(TOP, "bench", name + ".cpp")], check=True)
    return (os.path.join(TOP, "build", "release", "menu"), os.path.join(TOP, "build", "portable", "menu"),
            built["naive"], built["measure"])


def make_input(path, byte, count, tail):
    chunk = byte * (1 << 20)
    with open(path, "wb") as out:
        left = count
        while left > 0:
            out.write(chunk[:min(left, len(chunk))])
            left -= len(chunk)
        out.write(tail)
    return path


def instructions(program):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def menu_writes(program, work):
    trace = os.path.join(work, "trace")
    subprocess.run(["strace", "-e", "trace=write", "-o", trace, program],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    with open(trace) as lines:
        sizes = [int(m.group(1)) for m in re.finditer(r"^write\(1, .*\) = (\d+)$", lines.read(), re.M)]
    return sizes


def peak_and_time(measure, program, path):
    """Peak resident memory in KiB, and the best wall time in seconds."""
    peak, best = 0, float("inf")
    for _ in range(RUNS):
        result = subprocess.run([measure, path, program], stdout=subprocess.PIPE, text=True,
                                check=True)
        kib, seconds, status = result.stdout.split()
        if status != "0":
            sys.exit(f"{program} < {path}: wait status {status}")
        peak, best = max(peak, int(kib)), min(best, float(seconds))
    return peak, best


def main():
    work = tempfile.mkdtemp(prefix="menu-bench-")
    try:
        menu_program, static_program, naive_program, measure = build(work)
        programs = {"menu": menu_program, "naive": naive_program}
        inputs = {
            "empty": make_input(os.path.join(work, "empty"), b"", 0, b""),
            "1e8 digits": make_input(os.path.join(work, "digits8"), b"1", 10**8, b"\n"),
            "1e9 digits": make_input(os.path.join(work, "digits9"), b"1", 10**9, b"\n"),
            "1e9 blanks": make_input(os.path.join(work, "blanks9"), b" ", 10**9, b"1\n"),
        }
        figures = {}
        for name, program in programs.items():
            f = figures[name] = {"instructions": instructions(program),
                                 "writes": menu_writes(program, work)}
            for label, path in inputs.items():
                f[label] = peak_and_time(measure, program, path)

        menu, naive = figures["menu"], figures["naive"]
        rows = [
            ("instructions per run, empty input", "within 5% of naive",
             f"{menu['instructions']:,}", f"{naive['instructions']:,}",
             menu["instructions"] <= 1.05 * naive["instructions"]),
            ("instructions per run, empty input, static", "(the tarballs' program)",
             f"{instructions(static_program):,}", "", True),
            ("write system calls for the menu", "exactly one, of 32 bytes",
             " + ".join(map(str, menu["writes"])) or "none",
             " + ".join(map(str, naive["writes"])) or "none", menu["writes"] == [32]),
            ("peak memory, empty input", "(the base)", f"{menu['empty'][0]:,} KiB",
             f"{naive['empty'][0]:,} KiB", True),
        ]
        for label in ("1e8 digits", "1e9 digits"):
            rows.append((f"peak memory, {label}", "empty + 512 KiB at most",
                         f"{menu[label][0]:,} KiB", f"{naive[label][0]:,} KiB",
                         menu[label][0] <= menu["empty"][0] + 512))
        for label in ("1e8 digits", "1e9 digits", "1e9 blanks"):
            rows.append((f"time, {label}" + (" then a digit" if "blanks" in label else ""),
                         "no more than naive", f"{menu[label][1]:.2f} s", f"{naive[label][1]:.2f} s",
                         menu[label][1] <= naive[label][1]))

        head = ("figure", "target", "menu", "naive", "met")
        table = [head] + [(a, b, c, d, "yes" if e else "NO") for a, b, c, d, e in rows]
        widths = [max(len(row[i]) for row in table) for i in range(len(head))]
        for i, row in enumerate(table):
            print("| " + " | ".join(cell.ljust(w) for cell, w in zip(row, widths)) + " |")
            if i == 0:
                print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        print(f"\ntimes: best of {RUNS} runs; memory: the most any run held")
        return 0 if all(row[4] for row in rows) else 1
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
