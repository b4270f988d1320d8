#!/usr/bin/env bash
# Runs every test suite in order, each one's own output under a named line, and ends with one
# summary line. Expects the builds that `make test` makes first (build/, build-asan/, build-fuzz/,
# and the package).
set -uo pipefail
cd "$(dirname "$0")/.."

# WebKitGTK without a desktop session: no dconf, and no GPU buffers that Xvfb cannot share.
export GSETTINGS_BACKEND=memory WEBKIT_DISABLE_DMABUF_RENDERER=1
# LeakSanitizer works on this machine kind; a sandbox where it cannot run may set its own options.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

passed=0 failed=0 failures=()

suite() {  # suite NAME COMMAND [ARG...]
  local name=$1 start=$SECONDS
  shift
  echo "=== suite $name: $*"
  if "$@"; then
    passed=$((passed + 1))
    echo "=== suite $name passed ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1)) failures+=("$name")
    echo "=== suite $name FAILED ($((SECONDS - start)) s)"
  fi
}

has_npm_script() {  # has_npm_script DIR SCRIPT
  [[ -f $1/package.json ]] &&
    node -e 'process.exit(require(process.argv[1]).scripts?.[process.argv[2]] ? 0 : 1)' \
      "./$1/package.json" "$2"
}

# The suites, in order: one line each, a name and a command. A suite whose files do not exist yet
# is left out (not counted as passed).
suite core ctest --test-dir build-asan --output-on-failure --no-tests=error -j2
compgen -G 'fuzz/fuzz_*.cpp' >/dev/null && suite fuzz-smoke scripts/fuzz.sh 20
has_npm_script ui test:unit && suite page-unit npm --prefix ui run test:unit
has_npm_script ui test:e2e && suite page-e2e npm --prefix ui run test:e2e  # drives build/veldra-bridge
[[ -f tests/shell/package.json ]] && suite shell npm --prefix tests/shell test  # drives build/veldra
suite package tests/package/check.sh  # the .deb that `make package` built

((failed)) && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
((failed == 0))
