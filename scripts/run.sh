#!/usr/bin/env bash
# Usage: scripts/run.sh [FILE]
# Starts the editor. Without a display it runs it on a private Xvfb screen, saves a screenshot
# once the page has drawn, and then keeps it running while someone is at the terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/veldra

fail() {
  echo "run: $*" >&2
  exit 1
}

if [[ ! -x $program ]]; then
  echo "run: the desktop window is not built yet: build/veldra does not exist." >&2
  fail "it needs WebKitGTK 4.1 (make setup installs it) and the shell's sources in src/shell/."
fi

if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  exec "$program" "$@"
fi

echo "run: no display (\$DISPLAY and \$WAYLAND_DISPLAY are empty): running Veldra under Xvfb."
scratch=$(mktemp -d)
cleanup() {
  kill "${veldra:-}" "${xvfb:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it to the given descriptor once it is ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
deadline=$((SECONDS + 10))
until [[ -s $scratch/display ]]; do
  kill -0 "$xvfb" 2>/dev/null && ((SECONDS < deadline)) || fail "Xvfb did not start: $(<"$scratch/xvfb.log")"
  sleep 0.1
done
export DISPLAY=:$(<"$scratch/display")
# GTK without a desktop session: no dconf, no accessibility bus, and no GPU buffers that Xvfb
# cannot share.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
echo "run: Xvfb is display $DISPLAY"

"$program" "$@" &
veldra=$!
deadline=$((SECONDS + 30))
until xdotool search --onlyvisible --pid "$veldra" >/dev/null 2>&1; do
  kill -0 "$veldra" 2>/dev/null || fail "Veldra ended before its window appeared"
  ((SECONDS < deadline)) || fail "Veldra's window did not appear within 30 s"
  sleep 0.1
done

# The window shows before the page in it has drawn: wait until the screen holds more than the
# window's bare background and stays the same for a second (at most 30 s).
mkdir -p "$root/build/screenshots"
screenshot=$root/build/screenshots/veldra-$(date +%Y%m%d-%H%M%S).png
previous=
for _ in $(seq 30); do
  sleep 1
  import -window root "$screenshot"
  current=$(identify -format '%k %#' "$screenshot")  # number of colours, hash of the pixels
  ((${current%% *} > 2)) && [[ $current == "$previous" ]] && break
  previous=$current
done
echo "run: screenshot of the window: $screenshot"

if [[ -t 0 ]]; then
  echo "run: Veldra keeps running on $DISPLAY; more screenshots: DISPLAY=$DISPLAY import -window root FILE.png"
  echo "run: press Ctrl-C to stop it."
  wait "$veldra" || true
fi
