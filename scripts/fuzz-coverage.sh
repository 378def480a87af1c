#!/usr/bin/env bash
# Line coverage of mrtd/, idcard/, script/ and reader/ reached by the fuzz
# corpus: the replay runners are built with clang's source-based coverage
# (build-cov/) and run over each harness's kept corpus and the seeds
# generated from the sample data (build/fuzz/seeds, when built); with
# --campaign also over what the fuzz runs found (build-fuzz/corpus). Prints
# llvm-cov's report for those folders, then for the access and
# secure-messaging files of mrtd/ (EF.CardAccess, PACE, BAC, the cipher
# suites, the protected commands) one by one.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
# The harnesses, from the one list CMake and scripts/fuzz.sh read too.
mapfile -t HARNESSES < <(grep -E '^[a-z0-9_]+$' tests/fuzz/harnesses.txt)
campaign=0
[ "${1:-}" = "--campaign" ] && campaign=1

FLAGS="-fprofile-instr-generate -fcoverage-mapping"
mkdir -p build-cov
cmake -S . -B build-cov -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fprofile-instr-generate" \
  -DKOVALEN_UNIT_ONLY=ON -DKOVALEN_BENCH=OFF >build-cov/build.log 2>&1
targets=()
for harness in "${HARNESSES[@]}"; do targets+=(--target "fuzz_replay_$harness"); done
targets+=(--target WltRS)
cmake --build build-cov -j "$(nproc)" "${targets[@]}" >>build-cov/build.log 2>&1 || { cat build-cov/build.log >&2; exit 1; }

rm -rf build-cov/profiles
mkdir -p build-cov/profiles
objects=()
for harness in "${HARNESSES[@]}"; do
  binary=$ROOT/build-cov/tests/fuzz/fuzz_replay_$harness
  places=("$ROOT/tests/fuzz/corpus/$harness" --optional "$ROOT/build/fuzz/seeds/$harness")
  [ $campaign = 1 ] && places+=(--optional "$ROOT/build-fuzz/corpus/$harness")
  LLVM_PROFILE_FILE="$ROOT/build-cov/profiles/$harness-%p-%m.profraw" "$binary" "${places[@]}" 2>/dev/null |
    sed "s/^/$harness: /"
  if [ ${#objects[@]} = 0 ]; then objects+=("$binary"); else objects+=(-object "$binary"); fi
done
# The stand-in photo decoder plug-in is loaded by the identity-card harness.
plugin=$ROOT/build-cov/idcard/wltrs/WltRS.so
[ -f "$plugin" ] && objects+=(-object "$plugin")
llvm-profdata merge -sparse build-cov/profiles/*.profraw -o build-cov/fuzz.profdata
# Paths in the report may be relative to the build tree (ccache rewrites
# them): the folders are picked from the file names.
llvm-cov report -instr-profile=build-cov/fuzz.profdata "${objects[@]}" >build-cov/report.txt
awk '
  $1 ~ /(^|\/)(mrtd|idcard|script|reader)\// && NF >= 10 {
    split($1, part, "/"); for (i = 1; i <= length(part); ++i) if (part[i] ~ /^(mrtd|idcard|script|reader)$/) { dir = part[i]; break }
    if (seen[$1]++) next
    lines[dir] += $8; missed[dir] += $9; all += $8; allMissed += $9
  }
  END {
    for (dir in lines) printf "%-8s lines %5d, covered %5d (%.1f %%)\n", dir "/", lines[dir], lines[dir] - missed[dir], 100 * (lines[dir] - missed[dir]) / lines[dir]
    printf "together lines %5d, covered %5d (%.1f %%)\n", all, all - allMissed, 100 * (all - allMissed) / all
  }' build-cov/report.txt
awk '
  $1 ~ /(^|\/)mrtd\/(CardAccess|DocumentAccess|Pace|PaceCurve|PaceKeys|Bac|BacAuth|SecureMessaging|SmAesSuite|SmDesSuite|SmCommands)\.cpp$/ && NF >= 10 {
    if (seen[$1]++) next
    name = $1; sub(/.*\//, "", name)
    printf "  %-20s lines %4d, covered %4d (%.1f %%)\n", name, $8, $8 - $9, 100 * ($8 - $9) / $8
    lines += $8; missed += $9
  }
  END { if (lines) printf "access and secure messaging lines %5d, covered %5d (%.1f %%)\n", lines, lines - missed, 100 * (lines - missed) / lines }
' build-cov/report.txt
echo "full report: build-cov/report.txt"
