#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite in
# build/ (unit, dialog and end-to-end through pcscd and the virtual reader),
# then the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the thread tests (read worker, dialog, command line) under
# ThreadSanitizer, then every fuzz harness for a few seconds
# (KOVALEN_FUZZ_SECONDS each, default 5).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh --asan --tsan --fuzz
scripts/pcscd.sh
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build --output-on-failure || status=1
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L unit --output-on-failure || status=1
ctest --test-dir build-tsan -L tsan --output-on-failure || status=1
scripts/fuzz.sh || status=1
exit $status
