#!/usr/bin/env bash
# Configures and builds the product (build/, Release); with --asan the
# sanitizer tree of the Qt-free libraries and unit tests (build-asan/); with
# --tsan the ThreadSanitizer tree of the thread tests (build-tsan/: only the
# target thread_tests, what those tests run, and nothing else; they run the
# Release tree's virtual reader, which has a single thread); with --fuzz
# the libFuzzer harnesses with clang, ASan and UBSan (build-fuzz/: only the
# target fuzz_harnesses, what scripts/fuzz.sh runs). The options may be
# combined; --no-release leaves the Release tree out (test.sh builds the
# other trees while the Release tests run).
# Quiet on success: the compiler's output goes to build*/build.log and is
# printed whole only when a step fails; after a successful build its
# warnings are printed, each once, and a line "stage build <dir>: <seconds> s"
# (scripts/stage-times.sh reads it).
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

# build_tree DIR TARGET CMAKE-OPTIONS...: TARGET "all" builds everything.
build_tree() {
  local dir=$1 target=$2 start=$SECONDS
  shift 2
  mkdir -p "$dir"
  : >"$dir/build.log"
  # A tree configured earlier with another generator is configured afresh
  # (CMake refuses to switch generators in place); its objects are rebuilt,
  # mostly from ccache.
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$GENERATOR" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  run_logged "$dir/build.log" cmake -S . -B "$dir" -G "$GENERATOR" "${LAUNCHER[@]}" "$@"
  run_logged "$dir/build.log" cmake --build "$dir" -j "$JOBS" --target "$target"
  print_warnings "$dir/build.log"
  echo "stage build $dir: $((SECONDS - start)) s"
}

# The warning lines of a build log, each once.
print_warnings() {
  local log=$1 warnings
  warnings=$(grep -E 'warning:' "$log" | sort -u || true)
  if [ -n "$warnings" ]; then
    echo "compiler warnings ($log):"
    echo "$warnings"
  fi
}

RELEASE=1
for option in "$@"; do
  case $option in
    --asan | --tsan | --fuzz) ;;
    --no-release) RELEASE=0 ;;
    *)
      echo "usage: scripts/build.sh [--no-release] [--asan] [--tsan] [--fuzz]" >&2
      exit 2 ;;
  esac
done

# Ninja, when the machine has it, keeps both cores busy across the targets
# (a library's dependants compile while it links) and decides what is out
# of date faster than make.
GENERATOR="Unix Makefiles"
if command -v ninja >/dev/null 2>&1; then
  GENERATOR=Ninja
fi

# ccache, when the machine has it, keeps every compiler run of a tree that
# a rebuild would repeat (a fresh clone, a new tree, a changed option).
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ "$RELEASE" = 1 ]; then
  build_tree build all -DCMAKE_BUILD_TYPE=Release
fi
for option in "$@"; do
  case $option in
    --asan)
      build_tree build-asan all -DCMAKE_BUILD_TYPE=Debug -DKOVALEN_SANITIZE=ON -DKOVALEN_UNIT_ONLY=ON -DKOVALEN_BENCH=OFF ;;
    --tsan)
      build_tree build-tsan thread_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVALEN_TSAN=ON -DKOVALEN_BENCH=OFF \
        -DKOVALEN_VREADER_TREE="$PWD/build" ;;
    --fuzz)
      build_tree build-fuzz fuzz_harnesses -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKOVALEN_FUZZ=ON -DKOVALEN_UNIT_ONLY=ON -DKOVALEN_TESTS=OFF -DKOVALEN_BENCH=OFF ;;
  esac
done
