#!/usr/bin/env bash
# Scans the benchmark trees in the real window, offscreen and under Xvfb, and
# compares with the headless kestrane-scan on the same tree (warm cache). Reports
# the time ratio, the longest time the window went without handling events, and
# how long a Stop click takes to end a scan.
#
# Then removes the flat tree's 300,000 empty folders in the window (删除空目录)
# and with `find DIR -mindepth 1 -type d -empty -delete`, each on a fresh copy of
# the tree that this script makes in a temporary folder of its own: nothing else
# is ever removed. Reports the time ratio, the longest time the window went without
# handling events, and how long 取消 takes to end a removal.
#
# Usage: bench/gui_bench.sh [TREE_DIR]   (default: /tmp/kestrane-bench; made when missing)
# PARTS="scan removal" by default; RUNS=5 scans and REMOVAL_RUNS=3 removals each.
set -euo pipefail
cd "$(dirname "$0")/.."

trees=${1:-/tmp/kestrane-bench}
parts=${PARTS:-scan removal}
source bench/prepare.sh
if [[ " $parts " == *" scan "* ]]; then
  prepare_benchmark "build ui screen bench" kestrane-scan bench-gui-scan
else  # the removal makes trees of its own
  scripts/install-deps.sh build ui screen bench
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target bench-gui-scan >/dev/null
fi

scanner=$PWD/build/cmd/kestrane-scan
gui=$PWD/build/bench/bench-gui-scan
runs=${RUNS:-5}
results=$(mktemp -d)
trap 'rm -f "$results"/*; rmdir "$results"' EXIT
export XDG_RUNTIME_DIR=$results

scan_part() {
  for tree in big flat; do
    dir=$trees/$tree
    echo "== $tree: $dir"
    expected=$("$scanner" "$dir" | wc -l)
    hyperfine -N --warmup 2 --runs "$runs" --export-json "$results/headless.json" \
      -n kestrane-scan "$scanner $dir" >/dev/null

    QT_QPA_PLATFORM=offscreen "$gui" --runs "$runs" "$dir" >"$results/offscreen.txt"
    xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$gui" --runs "$runs" "$dir" >"$results/xvfb.txt"
    QT_QPA_PLATFORM=offscreen "$gui" --runs "$runs" --stop-after 300 "$dir" >"$results/stop.txt"

    python3 - "$results" "$expected" <<'PY'
import json, re, statistics, sys
folder, expected = sys.argv[1], int(sys.argv[2])
headless = statistics.mean(r for r in json.load(open(f"{folder}/headless.json"))["results"][0]["times"]) * 1000
def runs(name):
    rows = [dict((k, float(v)) for k, v in re.findall(r"(\w+)=([\d.-]+)", line)) for line in open(f"{folder}/{name}.txt")]
    return rows
print(f"   kestrane-scan (headless)  {headless:8.0f} ms  {expected} empty folders")
for name, label in (("offscreen", "window, offscreen"), ("xvfb", "window, Xvfb")):
    rows = runs(name)
    for row in rows:
        if int(row["results"]) != expected:
            sys.exit(f"the window listed {int(row['results'])} folders, kestrane-scan {expected}")
    mean = statistics.mean(r["scan_ms"] for r in rows)
    gap = max(r["max_gap_ms"] for r in rows)
    print(f"   {label:<25} {mean:8.0f} ms  ratio {mean / headless:4.2f}x  longest gap without events {gap:5.1f} ms")
stops = [r["stop_ms"] for r in runs("stop")]
print(f"   Stop clicked 300 ms into the scan ends it after {statistics.mean(stops):.1f} ms on average, {max(stops):.1f} ms at most")
PY
  done
}

# Copies of the flat tree, made in a folder of this script's own and removed
# again from it, only ever by calls that remove nothing but empty folders.
removal_part() {
  local work start end
  work=$(mktemp -d /tmp/kestrane-removal-bench.XXXXXX)
  # shellcheck disable=SC2064  # $work is fixed now
  trap "find '$work' -mindepth 1 -depth -type d -empty -delete; rmdir '$work' || echo 'note: $work stays' >&2; rm -f '$results'/*; rmdir '$results'" EXIT
  make_copy() {
    python3 bench/make_tree.py --kind flat "$work/$1" >/dev/null
    sync  # what making it wrote is on the disk before the clock starts
  }
  echo "== removal of the flat tree's 300,000 empty folders, each on a fresh copy in $work"
  for _ in $(seq "${REMOVAL_RUNS:-3}"); do
    make_copy find
    start=$(date +%s%N)
    find "$work/find" -mindepth 1 -type d -empty -delete
    end=$(date +%s%N)
    echo "find_ms=$(((end - start) / 1000000))" >>"$results/find-removal.txt"
    rmdir "$work/find"

    make_copy window
    QT_QPA_PLATFORM=offscreen "$gui" --remove "$work/window" >>"$results/window-removal.txt"
    rmdir "$work/window"
  done
  make_copy xvfb
  xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$gui" --remove "$work/xvfb" \
    >"$results/xvfb-removal.txt"
  rmdir "$work/xvfb"
  make_copy cancel
  QT_QPA_PLATFORM=offscreen "$gui" --remove --cancel-after 300 --cancels 5 "$work/cancel" >"$results/cancel.txt"
  rmdir "$work/cancel"

  python3 - "$results" <<'PY'
import re, statistics, sys
folder = sys.argv[1]
def rows(name):
    return [dict((k, float(v)) for k, v in re.findall(r"(\w+)=([\d.-]+)", line)) for line in open(f"{folder}/{name}.txt")]
find = statistics.mean(r["find_ms"] for r in rows("find-removal"))
print(f"   find -delete              {find:8.0f} ms")
for name, label in (("window-removal", "window, offscreen"), ("xvfb-removal", "window, Xvfb")):
    runs = [r for r in rows(name) if "remove_ms" in r]
    mean = statistics.mean(r["remove_ms"] for r in runs)
    gap = max(r["max_gap_ms"] for r in runs)
    print(f"   {label:<25} {mean:8.0f} ms  ratio {mean / find:4.2f}x  longest gap without events {gap:5.1f} ms")
cancels = [r for r in rows("cancel") if "cancel_ms" in r]
print(f"   取消 300 ms into a removal ends it after {statistics.mean(r['cancel_ms'] for r in cancels):.1f} ms on average, "
      f"{max(r['cancel_ms'] for r in cancels):.1f} ms at most (longest gap {max(r['max_gap_ms'] for r in cancels):.1f} ms)")
PY
}

for part in $parts; do
  "${part}_part"
done
