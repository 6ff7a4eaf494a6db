#!/usr/bin/env bash
# Installs the package on a fresh Debian and runs both programs there: debootstraps
# a minimal system of the release this machine runs into a folder under
# build-package/, installs build-package/kestrane_*.deb with apt-get (without
# recommended packages), and checks that the programs start and that nothing for
# building came with them. Needs root and the Debian mirror. The fresh system is
# made on a tmpfs mounted for it, and goes with it.
# Usage: scripts/check-clean-install.sh   (after scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh clean-install

debs=(build-package/kestrane_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "check-clean-install: run scripts/package.sh first" >&2; exit 1; }
deb=${debs[0]}
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${KESTRANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}

. scripts/scratch-folder.sh
root=$(mktemp -d "$PWD/build-package/fresh-debian.XXXXXX")
# The fresh system lives on a tmpfs of its own, gone when unmounted (the check
# mounts nothing inside it; with anything mounted below, it all stays). Where no
# tmpfs can be mounted, a system made there stays: its files are too many to name.
scratch_mount "$root" ||
  echo "check-clean-install: no tmpfs could be mounted on $root; the fresh system will stay there" >&2
trap 'scratch_end "$root"' EXIT

echo "== A fresh Debian $suite in $root"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; exit 1; }
rm -f "$root.log"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

before=$(in_root dpkg-query -W -f '${Package}\n' | sort)
cp "$deb" "$root/tmp/"
echo "== apt-get install ./$(basename "$deb")"
apt_options=(-qq -o APT::Sandbox::User=root)  # the fresh system's _apt user cannot read its own folders
in_root apt-get "${apt_options[@]}" update
in_root env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y --no-install-recommends \
  "/tmp/$(basename "$deb")" >/dev/null
after=$(in_root dpkg-query -W -f '${Package}\n' | sort)
added=$(comm -13 <(echo "$before") <(echo "$after"))
echo "Installed $(echo "$added" | wc -l) packages: $(echo $added)"

failures=0
fail() { echo "check-clean-install: $*" >&2; failures=$((failures + 1)); }

for name in $added; do
  case $name in
    *-dev | cmake | ninja-build | g++* | gcc* | cpp* | qt6-*tools* | libgtest* | googletest)
      fail "installing the package brought in $name, which is for building" ;;
  esac
done

version=$(dpkg-deb -f "$deb" Version)
[[ $(in_root kestrane-scan --version) == "kestrane-scan $version" ]] || fail "kestrane-scan --version"
[[ $(in_root kestrane --version) == "kestrane $version" ]] || fail "kestrane --version without a display"
mkdir -p "$root/tmp/tree/empty" "$root/tmp/tree/full"
touch "$root/tmp/tree/full/file"
[[ $(in_root kestrane-scan /tmp/tree) == "/tmp/tree/empty/" ]] || fail "kestrane-scan does not find /tmp/tree/empty/"

# Every library the window and Qt's X11 and offscreen platform plugins load is there.
plugins=$(in_root sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so /usr/lib/*/qt6/plugins/platforms/libqoffscreen.so')
for binary in /usr/bin/kestrane /usr/bin/kestrane-scan $plugins; do
  missing=$(in_root ldd "$binary" | grep 'not found' || true)
  [[ -z $missing ]] || fail "$binary lacks libraries: $missing"
done
# The window opens offscreen and runs until it is stopped.
status=0
in_root env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp timeout 3 kestrane 2>"$root/tmp/window.err" || status=$?
[[ $status -eq 124 ]] || fail "the window ended by itself with status $status: $(cat "$root/tmp/window.err")"

if [[ $failures -ne 0 ]]; then
  echo "Clean install checks: $failures failed." >&2
  exit 1
fi
echo "Clean install checks passed."
