#!/usr/bin/env bash
# Configures and builds the product (build/, Release) and, with --asan, the
# sanitizer tree of the Qt-free libraries and unit tests (build-asan/).
# Quiet on success: the compiler's output goes to build*/build.log and is
# printed only when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)

run_logged() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "build failed: $*" >&2
    exit 1
  fi
}

build_tree() {
  local dir=$1
  shift
  mkdir -p "$dir"
  : >"$dir/build.log"
  run_logged "$dir/build.log" cmake -S . -B "$dir" "$@"
  run_logged "$dir/build.log" cmake --build "$dir" -j "$JOBS"
}

build_tree build -DCMAKE_BUILD_TYPE=Release
if [ "${1:-}" = "--asan" ]; then
  build_tree build-asan -DCMAKE_BUILD_TYPE=Debug -DKOVALEN_SANITIZE=ON -DKOVALEN_UNIT_ONLY=ON -DKOVALEN_BENCH=OFF
fi
