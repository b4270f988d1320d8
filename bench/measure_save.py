#!/usr/bin/env python3
"""Times save_csv through the command driver beside the floor (the same bytes written from memory
to a new file and synced), for a table as read, after an edit of one cell, after a text sort
(rows in scattered order) and for the same table with CR LF line ends. Saves of each driver given
and the floor alternate, so that noise on a shared machine touches all alike. Beside the time,
the processor time each used (all threads, user and system): on a busy machine the time of the
final sync swings with other programs' writes, the processor time much less.

    bench/measure_save.py TABLE DRIVER [DRIVER...]    (ROUNDS=5 by default)"""
import hashlib
import os
import statistics
import sys
import tempfile

from compare import Driver, floor_write_fsync, ratio, read_and_remove

CUSTOMER = 5  # a text column of the generated tables
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of a process, all its threads, so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def timed_save(driver, path):
    before = cpu_seconds(driver.process.pid)
    seconds = driver.call("save_csv", {"path": path})[1]
    return seconds, cpu_seconds(driver.process.pid) - before


def medians(pairs):
    return statistics.median(p[0] for p in pairs), statistics.median(p[1] for p in pairs)


def crlf_copy(path, directory):
    copy = os.path.join(directory, "crlf-" + os.path.basename(path))
    with open(path, "rb") as source, open(copy, "wb") as target:
        for line in source:
            target.write(line.rstrip(b"\r\n") + b"\r\n")
    return copy


def cases(table, directory):
    return [
        ("as read", table, []),
        ("after an edit of one cell", table, [("update_cell", {"row": 1000, "col": 1, "value": "edited"})]),
        ("after a text sort", table, [("sort_column", {"col": CUSTOMER, "ascending": True})]),
        ("CR LF line ends", crlf_copy(table, directory), []),
    ]


def measure(name, table, steps, drivers, directory, rounds):
    opened = []
    for binary in drivers:
        driver = Driver(binary)
        driver.call("open_file_path", {"path": table})
        for command, args in steps:
            driver.call(command, args)
        opened.append(driver)
    saved_path = os.path.join(directory, "saved.csv")
    saves = [[] for _ in drivers]
    floors = []
    contents = set()
    for _ in range(rounds):
        for driver, seconds in zip(opened, saves):
            seconds.append(timed_save(driver, saved_path))
            saved = read_and_remove(saved_path)
            contents.add((len(saved), hashlib.blake2b(saved).digest()))
        floors.append(floor_write_fsync(saved, directory))
    for driver in opened:
        driver.close()
    floor, floor_cpu = medians(floors)
    different = "" if len(contents) == 1 else " (the saves differ!)"
    print(f"== {name}: {len(saved) / 1e6:.0f} MB{different}; floor (write from memory + fsync) median "
          f"{floor:.3f} s, processor {floor_cpu:.2f} s")
    for binary, pairs in zip(drivers, saves):
        save, save_cpu = medians(pairs)
        print(f"   {binary}: save median {save:.3f} s = {ratio(save, floor)} the floor, processor {save_cpu:.2f} s"
              f" = {ratio(save_cpu, floor_cpu)} (times: {' '.join(f'{p[0]:.3f}' for p in pairs)})")


def main():
    table, drivers = sys.argv[1], sys.argv[2:]
    rounds = int(os.environ.get("ROUNDS", "5"))
    print(f"load average before: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(table))) as directory:
        for name, path, steps in cases(table, directory):
            measure(name, path, steps, drivers, directory, rounds)
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
