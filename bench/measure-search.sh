#!/usr/bin/env bash
# A search with tens of millions of hits through the headless driver: how long each command takes
# in the core and the peak resident memory, beside opening the same table alone, and stepping
# after an edit.
#   bench/measure-search.sh [TABLE] [QUERY]     (defaults: /work/benchdata/1gb.csv, e)
set -euo pipefail
table=${1:-/work/benchdata/1gb.csv}
query=${2:-e}
bridge=${BRIDGE:-build/veldra-bridge}

call() { printf '{"id":"%s","cmd":"%s","args":%s}\n' "$1" "$2" "$3"; }

# Per-call times (--timing: from reading the line, so a call queued behind another includes its
# wait) and /usr/bin/time's peak, both on stderr; the answers go to $ANSWERS when set.
measure() { /usr/bin/time -v "$bridge" --timing 2>&1 >>"${ANSWERS:-/dev/null}" | grep -E ' ms$|Maximum resident|Elapsed'; }

echo "== open only"
call open open_file_path "{\"path\":\"$table\"}" | measure

echo "== open, search \"$query\", step and mark"
{
  call open open_file_path "{\"path\":\"$table\"}"
  call count search_count "{\"query\":\"$query\",\"caseSensitive\":false}"
  call first search_step '{"index":null,"forward":true}'
  call last search_step '{"index":0,"forward":false}'
  for index in 1000 5000000 30000000 59000000; do
    call "next-$index" search_step "{\"index\":$index,\"forward\":true}"
    call "prev-$index" search_step "{\"index\":$index,\"forward\":false}"
  done
  call marks search_marks '{"start":3000000,"count":60}'
  # Under a filter that shows one row in a hundred or so, stepping passes over hidden hits.
  call filter set_filter '{"column":0,"op":"ends_with","value":"00"}'
  call "filtered-next" search_step '{"index":1000,"forward":true}'
  call "filtered-prev" search_step '{"index":1000,"forward":false}'
  call "filtered-marks" search_marks '{"start":10000,"count":60}'
} | measure

# The hits follow an edit of one cell without a new search: the steps after the edit and after its
# undo take as long as any other step.
echo "== open, search \"$query\", then a step after an edit of one cell and after its undo"
{
  call open open_file_path "{\"path\":\"$table\"}"
  call count search_count "{\"query\":\"$query\",\"caseSensitive\":false}"
  call edit update_cell '{"row":5,"col":1,"value":"edited"}'
  call "step-after-edit" search_step '{"index":0,"forward":true}'
  call undo undo '{}'
  call "step-after-undo" search_step '{"index":0,"forward":true}'
} | measure
