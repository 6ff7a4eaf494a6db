#!/usr/bin/env bash
# Builds the window and the headless scanner (build/cmd/kestrane-scan), and starts
# the window. Arguments go to Qt (for example -platform offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build ui
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRANE_BUILD_TESTS=OFF -DKESTRANE_BUILD_UI=ON >/dev/null
cmake --build build -j "$(nproc)" --target kestrane kestrane-scan
exec build/ui/kestrane "$@"
