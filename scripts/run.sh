#!/usr/bin/env bash
# Builds the program and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build ui
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRANE_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target kestrane-scan
exec build/cmd/kestrane-scan "$@"
