#!/usr/bin/env bash
# Runs every fuzz harness of build-fuzz/ for a bounded time:
#   scripts/fuzz.sh [SECONDS]     (default: $KOVALEN_FUZZ_SECONDS, else 5)
# Each starts from its kept corpus (tests/fuzz/corpus/<harness>) and the
# seeds generated from the sample data (build/fuzz/seeds/<harness>); what it
# finds new goes to build-fuzz/corpus/<harness>, a crashing input to
# build-fuzz/crashes/. Prints one line per harness with its executions.
# Fails when a harness crashes, leaks or times out.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)   # the harnesses change their working directory: absolute paths only
SECONDS_EACH=${1:-${KOVALEN_FUZZ_SECONDS:-5}}
mapfile -t HARNESSES < <(grep -E '^[a-z0-9_]+$' tests/fuzz/harnesses.txt)
mkdir -p build-fuzz/crashes build-fuzz/logs
status=0
for harness in "${HARNESSES[@]}"; do
  binary=$ROOT/build-fuzz/tests/fuzz/fuzz_$harness
  work=$ROOT/build-fuzz/corpus/$harness
  log=build-fuzz/logs/$harness.log
  mkdir -p "$work"
  seeds=()
  [ -d "build/fuzz/seeds/$harness" ] && seeds+=("$ROOT/build/fuzz/seeds/$harness")
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$binary" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$ROOT/build-fuzz/crashes/$harness-" \
       "$work" "$ROOT/tests/fuzz/corpus/$harness" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz $harness: ${runs:-?} executions in ${SECONDS_EACH} s, no crash"
  else
    echo "fuzz $harness: FAILED, see $log and build-fuzz/crashes/" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
