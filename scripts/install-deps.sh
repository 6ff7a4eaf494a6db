#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
# Usage: scripts/install-deps.sh GROUP...   (groups: build test ui a11y screen bench windows package clean-install)
set -euo pipefail

declare -A groups=(
  [build]="cmake ninja-build g++ pkg-config"
  [test]="libgtest-dev libgmock-dev btrfs-progs"
  [ui]="qt6-base-dev qt6-base-private-dev qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n libgl-dev fonts-wqy-microhei"
  [a11y]="xvfb xauth dbus-daemon dbus-bin at-spi2-core python3 python3-pyatspi"
  [screen]="xvfb xauth xdotool imagemagick"
  [bench]="hyperfine fd-find findutils python3 time"
  [package]="dpkg-dev file gzip groff-base desktop-file-utils appstream"
  [clean-install]="debootstrap util-linux coreutils"
  [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine64 googletest"
)

wanted=()
for group in "$@"; do
  [[ -n "${groups[$group]+x}" ]] || { echo "install-deps: unknown group '$group'" >&2; exit 64; }
  wanted+=(${groups[$group]})
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
