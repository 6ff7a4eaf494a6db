#!/usr/bin/env bash
# Removes the flat tree's 300,000 empty folders in the window (删除空目录) and with
# `find DIR -mindepth 1 -type d -empty -delete`, each on a fresh copy of the tree
# made in WORK_DIR, and reports the time ratio, the longest time the window went
# without handling events, and how long 取消 takes to end a removal.
#
# Usage: bench/gui_removal_bench.sh WORK_DIR   (an empty folder made for the purpose)
# REMOVAL_RUNS=3 removals each. Called by bench/gui_bench.sh, which builds the
# benchmark first. Nothing outside WORK_DIR is ever removed, and inside it only
# what this script made, by calls that remove nothing but empty folders.
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:?usage: gui_removal_bench.sh WORK_DIR}
[[ -d $work && -z $(ls -A "$work") ]] || { echo "gui_removal_bench: $work is not an empty folder" >&2; exit 64; }
gui=$PWD/build/bench/bench-gui-scan
results=$(mktemp -d)
# Copies a failed run left behind go the same way as the rest: empty folders only.
trap 'find "$work" -mindepth 1 -depth -type d -empty -delete; rm -f "$results"/*; rmdir "$results"' EXIT
export XDG_RUNTIME_DIR=$results

make_copy() {
  python3 bench/make_tree.py --kind flat "$work/$1" >/dev/null
  sync  # what making it wrote is on the disk before the clock starts
}

for _ in $(seq "${REMOVAL_RUNS:-3}"); do
  make_copy find
  start=$(date +%s%N)
  find "$work/find" -mindepth 1 -type d -empty -delete
  end=$(date +%s%N)
  echo "find_ms=$(((end - start) / 1000000))" >>"$results/find.txt"
  rmdir "$work/find"

  make_copy window
  QT_QPA_PLATFORM=offscreen "$gui" --remove "$work/window" >>"$results/offscreen.txt"
  rmdir "$work/window"
done
make_copy xvfb
xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$gui" --remove "$work/xvfb" >"$results/xvfb.txt"
rmdir "$work/xvfb"
make_copy cancel
QT_QPA_PLATFORM=offscreen "$gui" --remove --cancel-after 300 --cancels 5 "$work/cancel" >"$results/cancel.txt"
rmdir "$work/cancel"

python3 - "$results" <<'PY'
import re, statistics, sys
folder = sys.argv[1]
def rows(name):
    return [dict((k, float(v)) for k, v in re.findall(r"(\w+)=([\d.-]+)", line)) for line in open(f"{folder}/{name}.txt")]
finds = [r["find_ms"] for r in rows("find")]
find = statistics.mean(finds)
print(f"   find -delete              {find:8.0f} ms  (runs: {', '.join(f'{t / 1000:.1f} s' for t in finds)})")
for name, label in (("offscreen", "window, offscreen"), ("xvfb", "window, Xvfb")):
    runs = [r for r in rows(name) if "remove_ms" in r]
    mean = statistics.mean(r["remove_ms"] for r in runs)
    gap = max(r["max_gap_ms"] for r in runs)
    times = ", ".join(f"{r['remove_ms'] / 1000:.1f} s" for r in runs)
    print(f"   {label:<25} {mean:8.0f} ms  ratio {mean / find:4.2f}x  longest gap without events {gap:5.1f} ms  (runs: {times})")
cancels = [r for r in rows("cancel") if "cancel_ms" in r]
print(f"   取消 300 ms into a removal ends it after {statistics.mean(r['cancel_ms'] for r in cancels):.1f} ms on average, "
      f"{max(r['cancel_ms'] for r in cancels):.1f} ms at most (longest gap {max(r['max_gap_ms'] for r in cancels):.1f} ms)")
PY
