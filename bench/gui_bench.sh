#!/usr/bin/env bash
# Scans the benchmark trees in the real window, offscreen and under Xvfb, and
# compares with the headless kestrane-scan on the same tree (warm cache). Reports
# the time ratio, the longest time the window went without handling events, and
# how long a Stop click takes to end a scan. On a machine of more than two cores,
# each tree is scanned pinned to two of them (the figures the targets were set
# on), then on all of them.
#
# Then removes the flat tree's 300,000 empty folders in the window (删除空目录)
# and with `find DIR -mindepth 1 -type d -empty -delete`, each on a fresh copy of
# the tree made in a temporary folder of its own (bench/gui_removal_bench.sh):
# nothing else is ever removed. Reports the time ratio, the longest time the window
# went without handling events, and how long 取消 takes to end a removal.
#
# Usage: bench/gui_bench.sh [TREE_DIR]   (default: /tmp/kestrane-bench; made when missing)
# PARTS="scan removal" by default; ROUNDS=2 rounds of RUNS=5 scans each (headless and
# in the window), and REMOVAL_RUNS=3 removals.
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
rounds=${ROUNDS:-2}
results=$(mktemp -d)
trap 'restore_page_cache; rm -f "$results"/*; rmdir "$results"' EXIT
hold_page_cache
export XDG_RUNTIME_DIR=$results

# scan_tree DIR PREFIX: the scan figures of one tree, each command started with
# PREFIX (a taskset, or nothing).
scan_tree() {
    local dir=$1 on=$2 expected round
    expected=$($on "$scanner" "$dir" | wc -l)
    rm -f "$results"/headless-*.json "$results"/offscreen.txt "$results"/xvfb.txt
    # Rounds of the headless scanner and the window, one after the other, so that
    # the machine's speed drifting during the run weighs on both alike. Each round
    # starts with scans that are not counted (hyperfine's --warmup; the window's).
    for ((round = 1; round <= rounds; round++)); do
      hyperfine -N --warmup 2 --runs "$runs" --export-json "$results/headless-$round.json" \
        -n kestrane-scan "${on}$scanner $dir" >/dev/null
      QT_QPA_PLATFORM=offscreen $on "$gui" --runs "$runs" --warmup 2 "$dir" >>"$results/offscreen.txt"
      $on xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$gui" --runs "$runs" --warmup 2 "$dir" >>"$results/xvfb.txt"
    done
    QT_QPA_PLATFORM=offscreen $on "$gui" --runs "$runs" --warmup 1 --stop-after 300 "$dir" >"$results/stop.txt"
    python3 - "$results" "$expected" <<'PY'
import glob, json, re, statistics, sys
folder, expected = sys.argv[1], int(sys.argv[2])
headless = statistics.mean(t for name in glob.glob(f"{folder}/headless-*.json")
                           for t in json.load(open(name))["results"][0]["times"]) * 1000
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
    cpu = max(r["max_gap_cpu_ms"] for r in rows)
    thread = statistics.mean(r["cpu_ms"] for r in rows)
    print(f"   {label:<25} {mean:8.0f} ms  ratio {mean / headless:4.2f}x  longest gap without events {gap:5.1f} ms"
          f" ({cpu:5.1f} ms of the window's own processor time at most); window's thread {thread:6.0f} ms of processor time")
stops = [r["stop_ms"] for r in runs("stop")]
print(f"   Stop clicked 300 ms into the scan ends it after {statistics.mean(stops):.1f} ms on average, {max(stops):.1f} ms at most")
PY
}

# On a machine of more than two cores, each tree pinned to two of them (the figures
# the targets were set on), then on all of them.
scan_part() {
  local cores tree two
  cores=$(nproc)
  for tree in big flat; do
    if (( cores > 2 )); then
      two=$(two_cores)
      echo "== $tree: $trees/$tree, pinned to cores $two (targets: window at most 1.3x kestrane-scan, 50 ms, 100 ms)"
      scan_tree "$trees/$tree" "taskset -c $two "
      echo "== $tree: $trees/$tree, all $cores cores"
      scan_tree "$trees/$tree" ""
    else
      echo "== $tree: $trees/$tree (targets: window at most 1.3x kestrane-scan, 50 ms, 100 ms)"
      scan_tree "$trees/$tree" ""
    fi
  done
}

# The removal on the machine's own disk, in a temporary folder of its own, then on
# an ext4 file system in memory, where the disk adds no noise.
removal_part() {
  local work
  work=$(mktemp -d /tmp/kestrane-removal-bench.XXXXXX)
  echo "== removal of the flat tree's 300,000 empty folders, fresh copies in $work"
  bench/gui_removal_bench.sh "$work"
  rmdir "$work"
  if [[ $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null; then
    echo "== the same on an ext4 file system in memory"
    unshare -m bench/in_ram_ext4.sh bench/gui_removal_bench.sh
  else
    echo "== the same on an ext4 file system in memory: left out (needs root and mount namespaces)"
  fi
}

for part in $parts; do
  "${part}_part"
done
