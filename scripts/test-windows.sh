#!/usr/bin/env bash
# The Windows leg: cross-builds the scan core, kestrane-scan.exe and the tests with
# mingw-w64 for x86-64 and runs the tests under Wine; then builds the core and
# kestrane-scan.exe for 32-bit x86 (i686), which is compiled only: 32-bit Wine
# needs a kernel with 32-bit emulation. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build windows

jobs=$(nproc)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[[ -x $wine ]] || wine=$(command -v wine64)
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

echo "== Windows x86-64 build"
x64=build-mingw-x86_64
cmake -S . -B "$x64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh;$wine" \
  -DKESTRANE_BUILD_UI=OFF -DKESTRANE_BUILD_BENCH=OFF
cmake --build "$x64" -j "$jobs"

echo "== Windows x86-64 tests under Wine"
# A Wine of our own: its prefix, its temporary files and its server live in the
# build folder and touch nothing of the user's.
wine_home=$PWD/$x64/wine
mkdir -p "$wine_home/tmp" "$wine_home/prefix"
export WINEPREFIX=$wine_home/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export TMPDIR=$wine_home/tmp

drive=
links=
stop_wine() {
  "$wineserver" -k >/dev/null 2>&1 || true
  if [[ -n $drive ]]; then
    rm -f "$WINEPREFIX/dosdevices/k:"
    rmdir "$drive" 2>/dev/null || echo "note: $drive was not empty at the end and stays" >&2
  fi
  if [[ -n $links ]]; then
    rm -f "$links/holder/link" "$links/holder/empty-link" "$links/loop/back"
    rmdir "$links/loop/e" "$links/loop" "$links/holder" "$links/target/inner" "$links/target" "$links" ||
      echo "note: $links was not as made at the end and stays" >&2
  fi
}
trap stop_wine EXIT
# The server and the helper processes that wineboot starts must not hold on to
# ctest's pipes, or ctest waits for them forever: all their output goes elsewhere.
"$wineserver" -p >/dev/null 2>&1 </dev/null
"$wine" wineboot -i >/dev/null 2>&1 </dev/null

# An empty folder mapped as drive K:, whose root the drive-root tests may use.
drive=$(mktemp -d "$wine_home/drive-k.XXXXXX")
ln -sfn "$drive" "$WINEPREFIX/dosdevices/k:"
export KESTRANE_TEST_DRIVE=K:

# Wine cannot make links, but shows POSIX symbolic links as reparse points: the
# link tests get their tree from here (the tree of tests/support/windows_link_tree.h).
links=$(mktemp -d "$wine_home/links.XXXXXX")
mkdir -p "$links/target/inner" "$links/holder" "$links/loop/e"
ln -s ../target "$links/holder/link"
ln -s ../loop/e "$links/holder/empty-link"
ln -s .. "$links/loop/back"
export KESTRANE_TEST_LINK_TREE="Z:${links//\//\\}"

# Programs Wine failed to start are run once more (scripts/wine-run.sh); say which.
export WINE_RUN_LOG=$wine_home/relaunched.log
rm -f "$WINE_RUN_LOG"
ctest --test-dir "$x64" --output-on-failure --no-tests=error -j "$jobs"
if [[ -s $WINE_RUN_LOG ]]; then
  echo "note: Wine failed to start these programs once; they were run again:"
  cat "$WINE_RUN_LOG"
fi

echo "== Windows i686 build (compiled, not run)"
x86=build-mingw-i686
cmake -S . -B "$x86" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DKESTRANE_BUILD_UI=OFF -DKESTRANE_BUILD_BENCH=OFF -DKESTRANE_BUILD_TESTS=OFF
cmake --build "$x86" -j "$jobs"

echo "Windows builds and tests passed."
