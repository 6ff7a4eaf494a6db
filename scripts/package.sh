#!/usr/bin/env bash
# Builds the Debian package with CPack: build-package/kestrane_VERSION_ARCH.deb,
# a release build of both programs without tests or benchmarks, installed under
# /usr, its dependencies found by dpkg-shlibdeps.
# Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build ui package

out=build-package
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKESTRANE_BUILD_UI=ON -DKESTRANE_BUILD_TESTS=OFF -DKESTRANE_BUILD_BENCH=OFF -DKESTRANE_SANITIZE=
cmake --build "$out" -j "$(nproc)"
rm -f "$out"/kestrane_*.deb
(cd "$out" && cpack -G DEB)
ls "$out"/kestrane_*.deb
