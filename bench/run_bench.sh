#!/usr/bin/env bash
# Times kestrane-scan against the limits of this machine, and against GNU find and
# fd, on the benchmark trees, and prints each figure as a ratio to its limit:
#   warm, 2 cores: the minimal walk on 2 threads without order (bench-parallel-walk),
#                  everything pinned to two cores with taskset on a larger machine
#   warm, N cores: on a machine of more than two, the same walk on N threads, N
#                  the cores this script may use, nothing pinned
#   warm, 1 core:  the minimal single-threaded walk (bench-minimal-walk), both
#                  pinned to one core
#   cold:          the minimal walk on 32 threads without order, the page cache
#                  dropped before every run (only as root; otherwise skipped); on
#                  two cores, and on a larger machine on all of them as well
# Each limit is timed in the same hyperfine run as what is compared with it, once
# before kestrane-scan and once after, and the ratios are to the mean of the two:
# hyperfine times one command's runs one after another, and on a machine whose
# speed drifts a limit timed only before would favour or penalise whatever comes
# after it. The two rows of a limit show how far the machine drifted meanwhile.
# As root, a kdamond that pages out idle memory is paused meanwhile (see
# hold_page_cache); the warm cases say how much the machine read from storage.
# Usage: bench/run_bench.sh [TREE_DIR]   (default: /tmp/kestrane-bench; made when missing)
#   RUNS (warm, default 10) and COLD_RUNS (default 3) set the number of runs.
set -euo pipefail
cd "$(dirname "$0")/.."

trees=${1:-/tmp/kestrane-bench}
source bench/prepare.sh
prepare_benchmark "build bench" kestrane-scan bench-minimal-walk bench-parallel-walk

scanner=$PWD/build/cmd/kestrane-scan
minimal=$PWD/build/bench/bench-minimal-walk
parallel=$PWD/build/bench/bench-parallel-walk
drop=$PWD/bench/drop_caches.sh
fd=$(command -v fdfind || command -v fd)
results=$(mktemp -d)
trap 'restore_page_cache; rm -f "$results"/*; rmdir "$results"' EXIT
hold_page_cache

# Two of the cores this script may use, for the two-core figures, and how many it
# may use in all.
cores=$(nproc)
if (( cores > 2 )); then
  two=$(two_cores)
  on_two="taskset -c $two "
else
  on_two=""
fi

cold=yes
if [[ $(id -u) -ne 0 ]] || ! bash "$drop" 2>/dev/null; then
  cold=no
  echo "note: the page cache cannot be dropped here (needs root): cold figures are skipped"
fi

# Prints a hyperfine export as a table: mean, spread, and ratio to the limit.
# report JSON LIMIT: every command as a ratio to the mean of LIMIT's two timings
# (named LIMIT and "LIMIT, again").
report() {
  python3 - "$1" "$2" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
limit = sys.argv[2]
times = {r["command"]: r for r in data["results"]}
base = (times[limit]["mean"] + times[limit + ", again"]["mean"]) / 2
print(f"     {'command':<26}{'mean':>9}{'± sd':>9}{'min':>9}{'max':>9}{'ratio to ' + limit:>28}")
for name, r in times.items():
    sd = f"{r['stddev']:>8.3f}s" if r["stddev"] is not None else f"{'-':>9}"  # none from one run
    print(f"     {name:<26}{r['mean']:>8.3f}s{sd}{r['min']:>8.3f}s{r['max']:>8.3f}s{r['mean'] / base:>27.2f}x")
PY
}

# What the warm runs read from storage since `$1` (kB): a warm figure is one of
# the page cache only when this is next to nothing.
warm_read() {
  echo "     read from storage meanwhile: $(( ($(storage_read_kb) - $1) / 1024 )) MB (by the whole machine)"
}

# warm_case JSON LIMIT NAME COMMAND [NAME COMMAND]...: the commands timed warm in
# one hyperfine run, printed as ratios to LIMIT's two timings.
warm_case() {
  local json=$1 limit=$2 read_before
  shift 2
  local commands=()
  while (( $# >= 2 )); do
    commands+=(-n "$1" "$2")
    shift 2
  done
  read_before=$(storage_read_kb)
  hyperfine -N --warmup 2 --runs "${RUNS:-10}" --export-json "$results/$json" "${commands[@]}" >/dev/null
  report "$results/$json" "$limit"
  warm_read "$read_before"
}

peak_kb() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

for tree in big flat; do
  dir=$trees/$tree
  echo "== $tree: $dir"
  # They must agree before their times mean anything.
  "$scanner" "$dir" | sed 's,/$,,' | sort >"$results/kestrane.txt"
  find "$dir" -type d -empty | sort >"$results/find.txt"
  cmp -s "$results/kestrane.txt" "$results/find.txt" || { echo "kestrane-scan and find disagree on $dir" >&2; exit 1; }
  echo "   $(wc -l <"$results/kestrane.txt") empty folders, same as find"

  echo "   warm cache, 2 cores${on_two:+ (pinned to cores $two)} (target: kestrane-scan at most 1.15x the 2-thread walk)"
  warm_case warm.json "walk, 2 threads" \
    "walk, 2 threads" "${on_two}$parallel $dir 2" \
    kestrane-scan "${on_two}$scanner $dir" \
    "walk, 2 threads, again" "${on_two}$parallel $dir 2" \
    "walk, 1 thread" "${on_two}$minimal $dir" \
    find "${on_two}find $dir -type d -empty" \
    fd "${on_two}$fd --type empty --type directory -u . $dir"

  if (( cores > 2 )); then
    echo "   warm cache, all $cores cores (no target filed: kestrane-scan against the $cores-thread walk)"
    warm_case all.json "walk, $cores threads" \
      "walk, $cores threads" "$parallel $dir $cores" \
      kestrane-scan "$scanner $dir" \
      "walk, $cores threads, again" "$parallel $dir $cores" \
      "walk, 2 threads" "$parallel $dir 2" \
      fd "$fd --type empty --type directory -u . $dir"
  fi

  echo "   warm cache, one core (target: kestrane-scan at most 1.05x the 1-thread walk)"
  warm_case one.json "walk, 1 thread" \
    "walk, 1 thread" "taskset -c 0 $minimal $dir" \
    kestrane-scan "taskset -c 0 $scanner $dir" \
    "walk, 1 thread, again" "taskset -c 0 $minimal $dir"

  if [[ $cold == yes ]]; then
    # cold_case LABEL PREFIX: the cold runs, each command started with PREFIX.
    cold_case() {
      echo "   cold cache, $1 (target: kestrane-scan at most 1.3x the 32-thread walk)"
      hyperfine -N --prepare "bash $drop" --runs "${COLD_RUNS:-3}" --export-json "$results/cold.json" \
        -n "walk, 32 threads" "${2}$parallel $dir 32" \
        -n kestrane-scan "${2}$scanner $dir" \
        -n "walk, 32 threads, again" "${2}$parallel $dir 32" \
        -n "walk, 2 threads" "${2}$parallel $dir 2" \
        -n "fd -j 16" "${2}$fd -j 16 --type empty --type directory -u . $dir" >/dev/null
      report "$results/cold.json" "walk, 32 threads"
    }
    if (( cores > 2 )); then
      cold_case "2 cores (pinned to cores $two)" "$on_two"
      cold_case "all $cores cores" ""
    else
      cold_case "$cores cores" ""
    fi
  fi

  echo "   peak memory (target: kestrane-scan at most 8 MB on the big tree)"
  echo "     kestrane-scan $(peak_kb "$scanner" "$dir") KB, walk on 1 thread $(peak_kb "$minimal" "$dir") KB," \
       "find $(peak_kb find "$dir" -type d -empty) KB, fd $(peak_kb "$fd" --type empty --type directory -u . "$dir") KB"
  if [[ $cold == yes ]]; then
    # With the prefetch, which keeps the listings it read for the recorders.
    bash "$drop"
    # shellcheck disable=SC2086  # the taskset prefix is separate words
    echo "     cold cache${on_two:+, pinned to cores $two}: kestrane-scan $(peak_kb $on_two "$scanner" "$dir") KB"
  fi
done
