#!/usr/bin/env bash
# make bench: generates the benchmark tables once, then measures Veldra next to its peers in the
# same run (machines here are shared and noisy, so the ratios are what count).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
data=${VELDRA_BENCH_DATA:-$root/build-bench/data}
export VELDRA_BENCH_DATA=$data
mkdir -p "$data"

for spec in 100mb.csv:100e6 1gb.csv:1e9; do
  name=${spec%%:*}
  if [ ! -f "$data/$name" ]; then
    echo "generating $data/$name (once)"
    python3 "$root/bench/gen_csv.py" "$data/$name" "${spec##*:}"
  fi
done
if [ ! -d "$root/bench/node_modules" ]; then npm ci --prefix "$root/bench" --no-audit --no-fund; fi

echo "== open, page and save through build-bench/veldra-bridge, next to the peers"
python3 "$root/bench/compare.py" "$build/veldra-bridge" "$data"

echo
echo "== micro-benchmarks (Google Benchmark)"
"$build/bench/veldra_bench" --benchmark_min_time=0.2

echo
echo "== a run of work (open, sorts, describe, filter, search, replace, save) alternated with DuckDB"
python3 "$root/bench/work_compare.py" "$build/veldra-bridge" "$data" 1gb.csv

if [ -x "$root/build/bench/veldra-startup-probe" ]; then
  echo
  echo "== start-up of the desktop program (build/veldra) next to a plain GTK 3 window and a bare web view"
  python3 "$root/bench/startup/run.py" "$root/build" --file "$data/100mb.csv"
fi
