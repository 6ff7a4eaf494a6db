# Shared by the benchmark scripts: installs what they need, builds the given
# targets in build/ (release), and makes the benchmark trees under $trees when
# they are missing. Source it from the project folder:
#   trees=${1:-/tmp/kestrane-bench}; prepare_benchmark "dep groups" target...
prepare_benchmark() {
  local groups=$1
  shift
  # shellcheck disable=SC2086  # the groups are separate words
  scripts/install-deps.sh $groups
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target "$@" >/dev/null
  [[ -d $trees/big ]] || python3 bench/make_tree.py --kind big "$trees/big"
  [[ -d $trees/flat ]] || python3 bench/make_tree.py --kind flat "$trees/flat"
}
