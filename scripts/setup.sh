#!/usr/bin/env bash
# Installs what building, running and testing Veldra needs: Debian packages first, then the npm
# packages of each JavaScript folder. Quiet and quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential g++ cmake ninja-build pkg-config         # the C++ toolchain
  nlohmann-json3-dev libicu-dev                            # the core's libraries
  libgtest-dev libgmock-dev libbenchmark-dev               # tests and benchmarks
  clang libclang-rt-14-dev                                 # fuzzing (libFuzzer)
  libgtk-3-dev libwebkit2gtk-4.1-dev bubblewrap xdg-dbus-proxy  # the desktop window
  libfontconfig-dev fonts-dejavu-core                      # the page's font lists, and their tests
  xvfb xauth xdotool webkit2gtk-driver imagemagick dbus-x11     # driving the window headless
  libxdamage-dev                                           # the start-up benchmark's probe
  chromium                                                 # the page's browser tests
  python3                                                  # the benchmark's peer
  dpkg-dev file                                            # building the Debian package
  lintian desktop-file-utils appstream                     # checking it
)
# A node that came from elsewhere (with its own npm) is kept; Debian's is only a fallback.
command -v node >/dev/null || packages+=(nodejs npm)

declare -A installed
while read -r status package; do
  [[ $status == installed ]] && installed[$package]=1
done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n')
missing=()
for package in "${packages[@]}"; do
  [[ -n ${installed[$package]:-} ]] || missing+=("$package")
done

as_root=()
((EUID == 0)) || as_root=(sudo)

if ((${#missing[@]})); then
  echo "setup: installing Debian packages: ${missing[*]}"
  # Another apt run may hold the lock (an unattended upgrade, a parallel install): wait for it.
  apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

# The page's tools (Vite, Vitest, Playwright) need Node 20.19 or newer. Debian 12 ships 18, so
# then a newer Node comes from the npm registry's `node` package (into /usr/local/bin).
IFS=. read -r major minor _ <<<"$(node --version | tr -d v)"
if ((major < 20 || (major == 20 && minor < 19))); then
  echo "setup: node $(node --version) is too old for the page's tools: installing node 22 from npm"
  "${as_root[@]}" npm install --global --no-audit --no-fund node@22
  hash -r
fi

for dir in ui tests/shell; do
  [[ -f $dir/package.json ]] || continue
  if [[ -f $dir/package-lock.json ]]; then
    lock=$dir/package-lock.json install=ci
  else
    lock=$dir/package.json install=install
  fi
  if [[ ! -d $dir/node_modules || $lock -nt $dir/node_modules ]]; then
    echo "setup: npm $install in $dir/"
    npm --prefix "$dir" "$install" --no-audit --no-fund
    touch "$dir/node_modules"  # marks it as matching the lock file
  fi
done
