#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS]
# Runs each fuzz target of build-fuzz for SECONDS (default 300), one after the other, and fails if
# any of them finds a crash, a leak or a hang. New inputs go to a scratch folder so fuzz/corpus/
# stays as committed; what a target found is kept in test-artifacts/fuzz/NAME/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}

targets=()
for target in build-fuzz/fuzz/fuzz_*; do
  [[ -f $target && -x $target ]] && targets+=("$target")
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets in build-fuzz/fuzz/ (make build-fuzz builds fuzz/fuzz_*.cpp)" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=("$scratch/$name")
  [[ -d fuzz/corpus/$name ]] && corpus+=("fuzz/corpus/$name")
  artifacts=test-artifacts/fuzz/$name
  mkdir -p "${corpus[0]}" "$artifacts"
  log=$scratch/$name.log
  echo "fuzz: $name for ${seconds} s"
  if "$target" -max_total_time="$seconds" -timeout=30 -artifact_prefix="$artifacts/" \
      "${corpus[@]}" >"$log" 2>&1; then
    tail -n 1 "$log"  # libFuzzer's closing "Done N runs in T second(s)"
  else
    tail -n 60 "$log"
    echo "fuzz: $name FAILED; the input that failed is in $artifacts/"
    failed=1
  fi
done
exit "$failed"
