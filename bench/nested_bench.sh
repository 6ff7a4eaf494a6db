#!/usr/bin/env bash
# Weighs nested mode against the default mode: times `kestrane-scan PATH` and
# `kestrane-scan --nested PATH` on the benchmark trees with hyperfine, warm cache,
# and prints the ratio and the peak memory of each, with the number of folders
# each lists. The target: nested mode costs at most 5% more on the big tree.
# Usage: bench/nested_bench.sh [TREE_DIR]   (default: /tmp/kestrane-bench; made when missing)
set -euo pipefail
cd "$(dirname "$0")/.."

trees=${1:-/tmp/kestrane-bench}
source bench/prepare.sh
prepare_benchmark "build bench" kestrane-scan

scanner=$PWD/build/cmd/kestrane-scan
results=$(mktemp -d)
trap 'restore_page_cache; rm -f "$results"/*.json; rmdir "$results"' EXIT
hold_page_cache

for tree in big flat; do
  dir=$trees/$tree
  echo "== $tree: $dir"
  echo "   default lists $("$scanner" "$dir" | wc -l), nested lists $("$scanner" --nested "$dir" | wc -l)"
  hyperfine -N --warmup 2 --runs "${RUNS:-15}" --export-json "$results/$tree.json" \
    -n default "$scanner $dir" \
    -n nested "$scanner --nested $dir" >/dev/null

  python3 - "$results/$tree.json" "$scanner" "$dir" <<'PY'
import json, subprocess, sys
data = json.load(open(sys.argv[1]))
scanner, tree = sys.argv[2:4]
commands = {"default": [scanner, tree], "nested": [scanner, "--nested", tree]}
def peak_kb(argv):
    out = subprocess.run([sys.executable, "-c",
        "import resource,subprocess,sys;subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL);"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)"] + argv,
        capture_output=True, text=True)
    return int(out.stdout.strip())
times = {r["command"]: r for r in data["results"]}
base = times["default"]["mean"]
print(f"   {'mode':<10}{'mean':>9}{'± sd':>9}{'ratio':>9}{'peak RSS':>12}")
for name, r in times.items():
    print(f"   {name:<10}{r['mean']:>8.3f}s{r['stddev']:>8.3f}s{r['mean'] / base:>8.3f}x{peak_kb(commands[name]):>9} KB")
PY
done
