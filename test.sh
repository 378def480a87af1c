#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite in
# build/ (unit, dialog and end-to-end through pcscd and the virtual reader),
# (the sanitizer and fuzz trees build meanwhile, at the lowest priority),
# then the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the thread tests (read worker, dialog, command line) under
# ThreadSanitizer, then every fuzz harness for a few seconds
# (KOVALEN_FUZZ_SECONDS each, default 5).
# ctest runs KOVALEN_TEST_JOBS tests at once in build/ (default: four per
# core; the end-to-end tests mostly wait, each on a pcscd of its own), as
# many in the ThreadSanitizer tree (dialog and end-to-end tests too), and
# one per core for the unit tests under AddressSanitizer. Each stage ends
# with a line "stage <name>: <seconds> s"; scripts/stage-times.sh tabulates
# them from a saved log.
set -euo pipefail
cd "$(dirname "$0")"
CORES=$(nproc 2>/dev/null || echo 2)
JOBS=${KOVALEN_TEST_JOBS:-$((CORES * 4))}
stage_start=$SECONDS
stage_done() {
  echo "stage $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
scripts/deps.sh
stage_done deps
scripts/build.sh
stage_start=$SECONDS
scripts/pcscd.sh
export QT_QPA_PLATFORM=offscreen
status=0
# The sanitizer and fuzz trees build at the lowest priority while the
# Release tests run: those mostly wait on their pcscd and card events, so the
# compiler takes the time they leave, and a test that wants a core gets it.
# The build's own lines (stage times, warnings, or the whole log of a failed
# step) are printed when it is done.
extra_log=build/extra-trees.log
nice -n 19 scripts/build.sh --no-release --asan --tsan --fuzz >"$extra_log" 2>&1 &
extra_pid=$!
ctest --test-dir build -j "$JOBS" --output-on-failure || status=1
stage_done "ctest build"
if ! wait "$extra_pid"; then
  cat "$extra_log" >&2
  echo "building the sanitizer and fuzz trees failed" >&2
  exit 1
fi
# Its stage lines are marked as background stages: their time lies inside
# the Release tests' stage and the wait that follows it.
sed 's/^stage /background stage /' "$extra_log"
stage_done "build wait"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L unit -j "$CORES" --output-on-failure || status=1
stage_done "ctest build-asan"
# The ThreadSanitizer runtime now and then fails to map its own memory
# ("ThreadSanitizer failed to allocate ..."): that is no finding about our
# code, so the tests it stopped run once more. A race report is never retried.
mkdir -p build-tsan
if ! ctest --test-dir build-tsan -L tsan -j "$JOBS" --output-on-failure 2>&1 | tee build-tsan/tsan-run.log; then
  if grep -q "ThreadSanitizer failed to allocate" build-tsan/tsan-run.log \
      && ! grep -q "WARNING: ThreadSanitizer" build-tsan/tsan-run.log; then
    echo "ThreadSanitizer's runtime failed to map memory; running the stopped tests once more" >&2
    ctest --test-dir build-tsan -L tsan --rerun-failed --output-on-failure || status=1
  else
    status=1
  fi
fi
stage_done "ctest build-tsan"
scripts/fuzz.sh || status=1
stage_done fuzz
exit $status
