#!/usr/bin/env python3
"""A run of work on one benchmark table through the real command driver, alternated with DuckDB
doing the same operations on the same file (bench/peers/duckdb_ops.mjs), ROUNDS times each. Prints
the medians, the ratios (DuckDB seconds / Veldra seconds) and Veldra's memory over the run:
the peak and the resident size at its end, as multiples of the file's size.

Usage: work_compare.py BRIDGE DATA_DIR [FILE.csv]   (ROUNDS=3 by default)"""
import json
import os
import statistics
import subprocess
import sys
import tempfile

from compare import ROOT, Driver, peer

AMOUNT, CUSTOMER, DESCRIPTION = 3, 5, 8

# Veldra's step name -> the DuckDB operation that does the same work.
PEERS = {"sort numeric": "sort_numeric", "sort text": "sort_text",
         "describe numeric": "describe_numeric", "describe, sorted": "describe_numeric",
         "filter contains": "filter_contains_one_column", "filter, sorted": "filter_contains_one_column"}


DESCRIBE = {"col": AMOUNT, "startRow": None, "endRow": None}
FILTER = {"column": DESCRIPTION, "op": "contains", "value": "urgent"}


def veldra_run(binary, path, directory):
    """Times every step of the run; answers the times and the memory figures in kB."""
    driver = Driver(binary)
    steps = [
        ("open", "open_file_path", {"path": path}),
        # Rows in file order first, then the same after sorts have scattered the rows over the text.
        ("describe numeric", "describe_column", DESCRIBE),
        ("filter contains", "set_filter", FILTER),
        ("unfilter", "clear_all_filters", {}),
        ("sort numeric", "sort_column", {"col": AMOUNT, "ascending": True}),
        ("sort text", "sort_column", {"col": CUSTOMER, "ascending": True}),
        ("describe, sorted", "describe_column", DESCRIBE),
        ("filter, sorted", "set_filter", FILTER),
        ("search", "search_csv", {"query": "Kraków", "caseSensitive": False}),
        ("replace all", "replace_all", {"find": "Training", "replace": "Coaching", "caseSensitive": True}),
        ("clear filters", "clear_all_filters", {}),
        ("save", "save_csv", {"path": os.path.join(directory, "saved.csv")}),
    ]
    seconds = {}
    for name, command, args in steps:
        seconds[name] = driver.call(command, args)[1]
    memory = {"peak": driver.memory_kb("VmHWM"), "end": driver.memory_kb("VmRSS")}
    driver.close()
    os.unlink(os.path.join(directory, "saved.csv"))
    return seconds, memory


def duckdb_run(path):
    script = os.path.join(ROOT, "bench/peers/duckdb_ops.mjs")
    try:
        out = subprocess.run(["node", script, path], check=True, capture_output=True, text=True).stdout
    except (subprocess.CalledProcessError, FileNotFoundError) as error:
        print(f"  DuckDB failed: {error}", file=sys.stderr)
        return {}
    return {line["op"]: line["seconds"] for line in map(json.loads, out.strip().splitlines())}


def main():
    binary, data = sys.argv[1], sys.argv[2]
    path = os.path.join(data, sys.argv[3] if len(sys.argv) > 3 else "1gb.csv")
    rounds = int(os.environ.get("ROUNDS", "3"))
    size_kb = os.path.getsize(path) / 1024
    ours, theirs, peaks, ends = {}, {}, [], []
    with tempfile.TemporaryDirectory(dir=data) as directory:
        for _ in range(rounds):
            seconds, memory = veldra_run(binary, path, directory)
            for name, value in seconds.items():
                ours.setdefault(name, []).append(value)
            peaks.append(memory["peak"] / size_kb)
            ends.append(memory["end"] / size_kb)
            for op, value in duckdb_run(path).items():
                theirs.setdefault(op, []).append(value)
    print(f"== run of work on {os.path.basename(path)}, medians of {rounds} alternated rounds")
    for name, values in ours.items():
        line = f"{name:18s} {statistics.median(values):7.3f} s"
        op = PEERS.get(name)
        if op in theirs:
            duck = statistics.median(theirs[op])
            line += f"   DuckDB {op}: {duck:7.3f} s -> {duck / statistics.median(values):.2f}x"
        print(line)
    print(f"memory over the run: peak {statistics.median(peaks):.2f}x the file, at the end "
          f"{statistics.median(ends):.2f}x (rounds: peak {', '.join(f'{p:.2f}' for p in peaks)}; "
          f"end {', '.join(f'{e:.2f}' for e in ends)})")


if __name__ == "__main__":
    main()
