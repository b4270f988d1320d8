#!/usr/bin/env bash
# Checks the Debian package that `make package` built: its control fields, the files it
# installs, lintian, the desktop entry, the AppStream metadata, and that the packaged program
# answers --help and --version without a display.
set -uo pipefail
cd "$(dirname "$0")/../.."

version=$(sed -n 's/^project(veldra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=build/veldra_${version}_${arch}.deb
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

passed=0 failed=0
check() {  # check DESCRIPTION COMMAND [ARG...]
  local output
  if output=$("${@:2}" 2>&1); then
    passed=$((passed + 1))
    echo "ok - $1"
  else
    failed=$((failed + 1))
    echo "not ok - $1"
    sed 's/^/    /' <<<"$output"
  fi
}

field() { dpkg-deb --field "$deb" "$1"; }
equals() { [[ $1 == "$2" ]] || { echo "expected '$2', got '$1'"; return 1; }; }
has_dependency() { field Depends | tr ',' '\n' | grep -q "^ *$1\b" || { echo "Depends: $(field Depends)"; return 1; }; }

check "the package exists as $deb" test -f "$deb"
[[ -f $deb ]] || { echo "package: $passed passed, $((failed)) failed"; exit 1; }
dpkg-deb -x "$deb" "$root"

check "Package is veldra" equals "$(field Package)" veldra
check "Version is the project's version" equals "$(field Version)" "$version"
check "Architecture is this machine's" equals "$(field Architecture)" "$arch"
for library in libgtk-3-0 libwebkit2gtk-4.1-0 'libicu[0-9]*' libstdc++6 libc6; do
  check "Depends names $library (from the binary's libraries)" has_dependency "$library"
done
check "Maintainer and Description are set" test -n "$(field Maintainer)" -a -n "$(field Description)"

expected_files=(
  usr/bin/veldra
  usr/lib/veldra/libveldra-view.so
  usr/share/applications/org.veldra.Veldra.desktop
  usr/share/metainfo/org.veldra.Veldra.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/org.veldra.Veldra.svg
  usr/share/man/man1/veldra.1.gz
  usr/share/doc/veldra/copyright
  usr/share/doc/veldra/changelog.gz
)
for size in 16 24 32 48 64 128 256 512; do
  expected_files+=(usr/share/icons/hicolor/${size}x${size}/apps/org.veldra.Veldra.png)
done
check "installs exactly the program, its entry, metadata, icons, manual and copyright" \
  diff <(printf '%s\n' "${expected_files[@]}" | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort)
check "the program is executable" test -x "$root/usr/bin/veldra"
check "the manual page is gzip without a name or time stamp" \
  bash -c "gzip -lv '$root/usr/share/man/man1/veldra.1.gz' >/dev/null && [[ \$(od -An -tx1 -j4 -N4 '$root/usr/share/man/man1/veldra.1.gz' | tr -d ' ') == 00000000 ]]"
check "the desktop entry opens files with veldra %U" grep -qx 'Exec=veldra %U' \
  "$root/usr/share/applications/org.veldra.Veldra.desktop"
check "desktop-file-validate accepts the desktop entry" \
  desktop-file-validate "$root/usr/share/applications/org.veldra.Veldra.desktop"
check "appstreamcli validate accepts the metadata" \
  appstreamcli validate --no-net --explain "$root/usr/share/metainfo/org.veldra.Veldra.metainfo.xml"
check "the AppStream release list names this version" \
  grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.veldra.Veldra.metainfo.xml"
check "lintian finds no errors" lintian --fail-on error "$deb"

# Without a display: both print on standard output, nothing on standard error, status 0.
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/veldra" "$@" 2>"$root/stderr"; }
prints() {  # prints EXPECTED-PATTERN ARG
  local out
  out=$(no_display "$2") || { echo "status $?"; return 1; }
  [[ ! -s $root/stderr ]] || { echo "stderr: $(cat "$root/stderr")"; return 1; }
  grep -q -- "$1" <<<"$out" || { echo "output: $out"; return 1; }
}
check "--version prints the version without a display" prints "^veldra $version\$" --version
check "--help prints the usage without a display" prints '^Usage: veldra \[FILE\]' --help
check "--help says where settings are kept" prints 'XDG_DATA_HOME/veldra' --help

echo "package: $passed passed, $failed failed"
((failed == 0))
