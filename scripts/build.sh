#!/usr/bin/env bash
# Configures and builds the product (build/, Release) and, with --asan, the
# sanitizer tree of the Qt-free libraries and unit tests (build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$JOBS"
if [ "${1:-}" = "--asan" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKOVALEN_SANITIZE=ON -DKOVALEN_UNIT_ONLY=ON -DKOVALEN_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$JOBS"
fi
