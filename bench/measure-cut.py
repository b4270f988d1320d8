#!/usr/bin/env python3
"""Cut of a whole table, its undo and redo, and a paste of it back, through the headless driver:
the time of each call and the driver's resident and peak memory after it.

    python3 bench/measure-cut.py build/veldra-bridge TABLE.csv
"""
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def main() -> None:
    bridge, table = sys.argv[1], sys.argv[2]
    clipboard = Path(tempfile.mkdtemp()) / "clipboard.txt"
    driver = subprocess.Popen([bridge, "--clipboard", str(clipboard)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)

    def call(cmd: str, args: dict) -> dict:
        driver.stdin.write(json.dumps({"id": cmd, "cmd": cmd, "args": args}) + "\n")
        driver.stdin.flush()
        while True:
            answer = json.loads(driver.stdout.readline())
            if "event" not in answer:
                return answer

    def memory_mb() -> str:
        status = Path(f"/proc/{driver.pid}/status").read_text().splitlines()
        kb = {line.split(":")[0]: int(line.split()[1]) for line in status if line.startswith(("VmRSS", "VmHWM"))}
        return f"resident {kb['VmRSS'] // 1024} MB, peak {kb['VmHWM'] // 1024} MB"

    opened = call("open_file_path", {"path": table})["ok"]
    rows, columns = opened["total_rows"], len(opened["headers"])
    print(f"open {rows} x {columns}: {memory_mb()}")
    everything = {"startRow": 0, "endRow": rows - 1, "startCol": 0, "endCol": columns - 1}
    top_left = {"selStartRow": 0, "selEndRow": 0, "selStartCol": 0, "selEndCol": 0}
    for cmd, args in [("cut_to_clipboard", everything), ("undo", {}), ("redo", {}), ("undo", {}),
                      ("paste_from_clipboard", top_left)]:
        started = time.monotonic()
        answer = call(cmd, args)
        print(f"{cmd}: {time.monotonic() - started:.2f} s, {'ok' if 'ok' in answer else answer}, {memory_mb()}")
    driver.stdin.close()
    driver.wait()


if __name__ == "__main__":
    main()
