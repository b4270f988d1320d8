#!/usr/bin/env python3
"""Peer: load a CSV with Python's csv module; prints seconds and peak resident memory as JSON."""
import csv
import json
import resource
import sys
import time

start = time.perf_counter()
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
seconds = time.perf_counter() - start
peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": seconds, "peak_kb": peak_kb, "rows": len(rows)}))
