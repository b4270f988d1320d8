#!/usr/bin/env bash
# Opening a file that is one quoted field of about 100 MB, full of doubled quotes and line breaks,
# through the headless driver: the peak resident memory next to the file's size. The answer
# carries the whole cell, so this is where copies of the cell text would show.
#   bench/measure-big-field.sh [MB]     (default 100)
set -euo pipefail
mb=${1:-100}
bridge=${BRIDGE:-build/veldra-bridge}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir/field.csv" "$mb" <<'PY'
import sys
unit = 'word ""quoted"" text,\nnext line\r\n'
body = '"' + unit * (int(sys.argv[2]) * 1_000_000 // len(unit)) + '"'
open(sys.argv[1], 'w', newline='').write('h\n' + body + '\n')
PY
echo "file: $(stat -c %s "$dir/field.csv") bytes"
printf '{"id":1,"cmd":"open_file_path","args":{"path":"%s"}}\n' "$dir/field.csv" |
  /usr/bin/time -v "$bridge" 2>&1 >/dev/null | grep -E 'Maximum resident|Elapsed'
