# Shared by the benchmark scripts: installs what they need, builds the given
# targets in build/ (release), and makes the benchmark trees under $trees when
# they are missing. Source it from the project folder:
#   trees=${1:-/tmp/kestrane-bench}; prepare_benchmark "dep groups" target...
prepare_benchmark() {
  local groups=$1
  shift
  # shellcheck disable=SC2086  # the groups are separate words
  scripts/install-deps.sh $groups
  # The options in full: build/ is shared with the run and test scripts, and only
  # what the groups installed can be configured (the window needs Qt).
  local ui=OFF
  [[ " $groups " == *" ui "* ]] && ui=ON
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRANE_BUILD_TESTS=OFF -DKESTRANE_BUILD_BENCH=ON \
    -DKESTRANE_BUILD_UI=$ui >/dev/null
  cmake --build build --target "$@" >/dev/null
  [[ -d $trees/big ]] || python3 bench/make_tree.py --kind big "$trees/big"
  [[ -d $trees/flat ]] || python3 bench/make_tree.py --kind flat "$trees/flat"
}

# A warm-cache figure means every folder is read from memory. Some machines page
# out memory they find idle behind the programs' backs (DAMON's "pageout" scheme,
# which can trim the page cache of a tree scanned every second), so that "warm"
# runs read part of the tree from the disk, each command by chance. As root, such
# kdamonds are paused for the benchmark and started again by
# restore_page_cache (call it on exit); otherwise the script says they run.
paused_kdamonds=()
hold_page_cache() {
  local kdamond
  for kdamond in /sys/kernel/mm/damon/admin/kdamonds/*/; do
    [[ -r $kdamond/state && $(cat "$kdamond/state") == on ]] || continue
    grep -qx pageout "$kdamond"/contexts/*/schemes/*/action 2>/dev/null || continue
    if [[ $(id -u) -eq 0 ]] && echo off >"$kdamond/state" 2>/dev/null; then
      paused_kdamonds+=("$kdamond")
      echo "note: paused the page-out of ${kdamond%/} for the benchmark (it trims the page cache of warm runs)"
    else
      echo "note: ${kdamond%/} pages out idle memory: warm runs may read part of a tree from the disk"
    fi
  done
}
restore_page_cache() {
  local kdamond
  for kdamond in "${paused_kdamonds[@]}"; do
    echo on >"$kdamond/state" || echo "could not start ${kdamond%/} again" >&2
  done
  paused_kdamonds=()
}

# Kilobytes read from storage by the whole machine so far.
storage_read_kb() {
  awk '$1 == "pgpgin" { print $2 }' /proc/vmstat
}

# Two of the cores this script may run on, as taskset takes them ("0,1"): the
# two-core figures of a larger machine are taken pinned to them.
two_cores() {
  python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))'
}
