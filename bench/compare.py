#!/usr/bin/env python3
"""Times opening, paging and saving the benchmark tables through the real command driver, next
to the peers measured in the same run: Python's csv module, DuckDB (text columns, 2 threads), and
a plain write + fsync of the very bytes saved as the floor for saving, and `grep -ci` over the file
as the floor for searching a rare text ignoring case."""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Driver:
    """build/veldra-bridge driven one call at a time over pipes."""

    def __init__(self, binary):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.next_id = 0

    def call(self, cmd, args):
        self.next_id += 1
        start = time.perf_counter()
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.process.stdin.flush()
        reply = json.loads(self.process.stdout.readline())
        while "event" in reply:  # progress reports come between the answers
            reply = json.loads(self.process.stdout.readline())
        seconds = time.perf_counter() - start
        if "err" in reply:
            raise RuntimeError(f"{cmd}: {reply['err']}")
        return reply["ok"], seconds

    def memory_kb(self, field):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def floor_write_fsync(data, directory):
    """Writing the bytes a save wrote, from memory to a new file, and syncing them: what any save
    of that text costs at least. The bytes are the save's own, not a small block written again and
    again, which would be read from the processor's cache instead of from memory. Answers the time
taken and the processor time used."""
    path = os.path.join(directory, "floor.bin")
    view = memoryview(data)
    start, start_processor = time.perf_counter(), time.process_time()
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    written = 0
    while written < len(view):
        written += os.write(fd, view[written:])
    os.fsync(fd)
    os.close(fd)
    seconds, processor_seconds = time.perf_counter() - start, time.process_time() - start_processor
    remove_and_settle(path)
    return seconds, processor_seconds


def remove_and_settle(path):
    """Removes a written file and waits until the filesystem has recorded that, so that the next
    timed write does not pay for it: on a filesystem mounted with `discard`, the next fsync would
    otherwise wait while the removed file's blocks are trimmed."""
    os.unlink(path)
    os.sync()


def read_and_remove(path):
    with open(path, "rb") as file:
        data = file.read()
    remove_and_settle(path)
    return data


def peer(command):
    try:
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        return json.loads(out.strip().splitlines()[-1])
    except (subprocess.CalledProcessError, FileNotFoundError, json.JSONDecodeError) as error:
        print(f"  peer {command[0]} failed: {error}", file=sys.stderr)
        return None


def ratio(slow, fast):
    return f"{slow / fast:.1f}x" if fast > 0 else "-"


RARE_TEXT = "Zebra"


def grep_count_seconds(path):
    """`grep -ci` counting the lines that hold the rare text: reading the whole file and matching
    it ignoring case, what a search of its cells costs at least."""
    start = time.perf_counter()
    subprocess.run(["grep", "-ci", RARE_TEXT, path], capture_output=True)
    return time.perf_counter() - start


def rare_search(driver, path):
    """The search of a rare text ignoring case and the grep floor, alternated three times each."""
    searches, greps = [], []
    for _ in range(3):
        searches.append(driver.call("search_count", {"query": RARE_TEXT, "caseSensitive": False})[1])
        greps.append(grep_count_seconds(path))
    return statistics.median(searches), statistics.median(greps)


def bench_file(path, binary, directory):
    size = os.path.getsize(path)
    name = os.path.basename(path)
    print(f"\n== {name} ({size / 1e6:.0f} MB)")
    driver = Driver(binary)
    opened, open_seconds = driver.call("open_file_path", {"path": path})
    peak_kb, resident_kb = driver.memory_kb("VmHWM"), driver.memory_kb("VmRSS")
    rows = opened["total_rows"]
    fetches = [driver.call("fetch_rows", {"start": (rows * k) // 21, "count": 100})[1] for k in range(1, 21)]
    # Saves and the floor alternate, three of each, since the cost of fresh page-cache memory
    # here depends on what was freed just before.
    saved_path = os.path.join(directory, "saved.csv")
    saves, floors = [], []
    for _ in range(3):
        saves.append(driver.call("save_csv", {"path": saved_path})[1])
        saved = read_and_remove(saved_path)
        saved_size = len(saved)
        floors.append(floor_write_fsync(saved, directory)[0])
        del saved
    save_seconds, floor_seconds = statistics.median(saves), statistics.median(floors)
    searches, greps = rare_search(driver, path)
    driver.close()

    duck = peer(["node", os.path.join(ROOT, "bench/peers/duckdb_load.mjs"), path])
    python = peer([sys.executable, os.path.join(ROOT, "bench/peers/python_csv.py"), path])

    print(f"open (read + decode + parse, first rows answered): {open_seconds:.2f} s, {rows:,} rows")
    if duck:
        print(f"  DuckDB all-text read, 2 threads:  {duck['seconds']:.2f} s, peak {duck['peak_kb'] / 1e6:.2f} GB"
              f"  -> Veldra {ratio(duck['seconds'], open_seconds)} faster")
    if python:
        print(f"  Python csv module:                {python['seconds']:.2f} s, peak {python['peak_kb'] / 1e6:.2f} GB"
              f"  -> Veldra {ratio(python['seconds'], open_seconds)} faster")
    print(f"memory: peak while opening {peak_kb / 1e6:.2f} GB ({peak_kb * 1024 / size:.2f}x the file), "
          f"resident after {resident_kb / 1e6:.2f} GB ({resident_kb * 1024 / size:.2f}x)")
    print(f"fetch_rows of 100 rows (JSON included, round trip through the driver): "
          f"median {statistics.median(fetches) * 1e3:.2f} ms, max {max(fetches) * 1e3:.2f} ms")
    print(f"save (temporary file, fsync, rename), median of 3: {save_seconds:.2f} s; plain write + fsync of the same "
          f"{saved_size / 1e6:.0f} MB from memory: {floor_seconds:.2f} s -> {ratio(save_seconds, floor_seconds)} the floor")
    print(f"search for a rare text ignoring case ({RARE_TEXT}), median of 3: {searches:.2f} s; grep -ci over the "
          f"file: {greps:.2f} s -> {ratio(searches, greps)} the floor")


def main():
    binary, data = sys.argv[1], sys.argv[2]
    names = os.environ.get("BENCH_FILES", "100mb.csv 1gb.csv").split()
    with tempfile.TemporaryDirectory(dir=data) as directory:
        for name in names:
            bench_file(os.path.join(data, name), binary, directory)


if __name__ == "__main__":
    main()
