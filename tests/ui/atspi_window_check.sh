#!/usr/bin/env bash
# The window as a screen reader sees it from outside, through AT-SPI: starts a
# private X server (Xvfb), a private session bus and the accessibility bus on it,
# then runs atspi_window_check.py against the program. Needs no display of its own
# and runs as root as well as any user.
# Usage: atspi_window_check.sh PATH-TO-KESTRANE
# Exit status: 0 passed, 1 failed, 77 skipped (only when the accessibility bus
# cannot be started on this machine; the reason is printed).
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")

for tool in xvfb-run xauth dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || { echo "atspi check: $tool is missing (scripts/install-deps.sh a11y)" >&2; exit 1; }
done
# The system's Python, for which Debian's python3-pyatspi is made (not one that a
# tool such as pyenv puts first on PATH).
python=/usr/bin/python3
[[ -x $python ]] || python=$(command -v python3)
"$python" -c 'import pyatspi' 2>/dev/null ||
  { echo "atspi check: pyatspi is missing for $python (scripts/install-deps.sh a11y)" >&2; exit 1; }

# shellcheck source=SCRIPTDIR/../../scripts/scratch-folder.sh
. "$here/../../scripts/scratch-folder.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrane-atspi.XXXXXX")
# As root the folder is a tmpfs of its own, gone when unmounted. Otherwise what is
# known to be made there is removed by name: the tree of atspi_window_check.py and
# what the buses and dconf leave in the runtime folder. With anything else in it,
# the folder stays, and a line says where.
scratch_mount "$work" || true
trap 'scratch_end "$work" tree/a/ "tree/b c/" tree/深/层/ tree/file.txt tree/ \
  runtime/at-spi/ runtime/dbus-1/services/ runtime/dconf/user runtime/ home/' EXIT
mkdir -m 700 "$work/runtime"
# A private runtime folder and home: the buses put their sockets there, and no
# setting of the user's own reaches the check.
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_QPA_PLATFORM

xvfb-run -a -s '-screen 0 1024x768x24' \
  dbus-run-session -- "$python" "$here/atspi_window_check.py" "$program" "$work/tree"
