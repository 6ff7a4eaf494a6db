#!/usr/bin/env bash
# Times kestrane-scan against GNU find and fd on the benchmark trees, warm cache,
# with hyperfine, and prints the ratios and the peak memory of each.
# Usage: bench/run_bench.sh [TREE_DIR]   (default: /tmp/kestrane-bench; made when missing)
set -euo pipefail
cd "$(dirname "$0")/.."

trees=${1:-/tmp/kestrane-bench}
source bench/prepare.sh
prepare_benchmark "build bench" kestrane-scan bench-minimal-walk

scanner=$PWD/build/cmd/kestrane-scan
minimal=$PWD/build/bench/bench-minimal-walk
fd=$(command -v fdfind || command -v fd)
results=$(mktemp -d)
trap 'rm -f "$results"/*.json "$results"/*.txt; rmdir "$results"' EXIT

for tree in big flat; do
  dir=$trees/$tree
  echo "== $tree: $dir"
  # The three must agree before their times mean anything.
  "$scanner" "$dir" | sed 's,/$,,' | sort >"$results/kestrane.txt"
  find "$dir" -type d -empty | sort >"$results/find.txt"
  cmp -s "$results/kestrane.txt" "$results/find.txt" || { echo "kestrane-scan and find disagree on $dir" >&2; exit 1; }
  echo "   $(wc -l <"$results/kestrane.txt") empty folders, same as find"

  hyperfine -N --warmup 2 --runs "${RUNS:-10}" --export-json "$results/$tree.json" \
    -n kestrane-scan "$scanner $dir" \
    -n minimal-walk "$minimal $dir" \
    -n find "find $dir -type d -empty" \
    -n fd "$fd --type empty --type directory -u . $dir" >/dev/null

  python3 - "$results/$tree.json" "$scanner" "$minimal" "$fd" "$dir" <<'PY'
import json, resource, subprocess, sys
data = json.load(open(sys.argv[1]))
scanner, minimal, fd, tree = sys.argv[2:6]
commands = {
    "kestrane-scan": [scanner, tree],
    "minimal-walk": [minimal, tree],
    "find": ["find", tree, "-type", "d", "-empty"],
    "fd": [fd, "--type", "empty", "--type", "directory", "-u", ".", tree],
}
def peak_kb(argv):
    # ru_maxrss of the children is the largest so far: run each in its own process.
    out = subprocess.run([sys.executable, "-c",
        "import resource,subprocess,sys;subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL);"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)"] + argv,
        capture_output=True, text=True)
    return int(out.stdout.strip())
times = {r["command"]: r for r in data["results"]}
ours = times["kestrane-scan"]["mean"]
print(f"   {'command':<14}{'mean':>9}{'± sd':>9}{'ratio':>9}{'peak RSS':>12}")
for name, r in times.items():
    ratio = r["mean"] / ours
    print(f"   {name:<14}{r['mean']:>8.3f}s{r['stddev']:>8.3f}s{ratio:>8.2f}x{peak_kb(commands[name]):>9} KB")
PY
done
