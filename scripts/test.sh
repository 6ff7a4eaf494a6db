#!/usr/bin/env bash
# Builds everything and runs every test: a release build, the installation and
# the Debian package (checked, then installed on a fresh Debian), a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, a ThreadSanitizer build of the
# scan core, and the Windows build under Wine.
# Installs what it needs first. KESTRANE_SKIP_CLEAN_INSTALL=1 leaves out the
# fresh Debian, which needs the Debian mirror.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test ui a11y package clean-install

jobs=$(nproc)

echo "== Release build and tests"
# The options are given in full: the run script shares this build folder with
# the tests switched off.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRANE_BUILD_TESTS=ON -DKESTRANE_BUILD_UI=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== Installation and Debian package"
scripts/check-package.sh
if [[ ${KESTRANE_SKIP_CLEAN_INSTALL:-0} != 1 ]]; then
  echo "== The package on a fresh Debian"
  scripts/check-clean-install.sh
else
  echo "== The package on a fresh Debian: left out (KESTRANE_SKIP_CLEAN_INSTALL=1)"
fi

echo "== Sanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRANE_SANITIZE=address -DKESTRANE_BUILD_BENCH=OFF \
  -DKESTRANE_BUILD_TESTS=ON -DKESTRANE_BUILD_UI=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

echo "== ThreadSanitizer build and tests of the scan core"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_SANITIZE=thread \
  -DKESTRANE_BUILD_UI=OFF -DKESTRANE_BUILD_BENCH=OFF -DKESTRANE_BUILD_TESTS=ON
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs"

if [[ -x scripts/test-windows.sh ]]; then
  echo "== Windows build and tests under Wine"
  scripts/test-windows.sh
fi

echo "All tests passed."
