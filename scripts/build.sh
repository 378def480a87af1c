#!/usr/bin/env bash
# Configures and builds the product (build/, Release) and, with --asan, the
# sanitizer tree of the Qt-free libraries and unit tests (build-asan/).
# --fuzz builds the libFuzzer harnesses with clang, ASan and UBSan
# (build-fuzz/); the options may be combined.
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

asan=0
fuzz=0
for option in "$@"; do
  case "$option" in
    --asan) asan=1 ;;
    --fuzz) fuzz=1 ;;
    *) echo "usage: scripts/build.sh [--asan] [--fuzz]" >&2; exit 2 ;;
  esac
done

build_tree build -DCMAKE_BUILD_TYPE=Release
if [ $asan = 1 ]; then
  build_tree build-asan -DCMAKE_BUILD_TYPE=Debug -DKOVALEN_SANITIZE=ON -DKOVALEN_UNIT_ONLY=ON -DKOVALEN_BENCH=OFF
fi
if [ $fuzz = 1 ]; then
  build_tree build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKOVALEN_FUZZ=ON -DKOVALEN_UNIT_ONLY=ON -DKOVALEN_TESTS=OFF -DKOVALEN_BENCH=OFF
fi
