#!/usr/bin/env bash
# Script runner speed: one script of 1,000 APDU lines run by
# `kovalen-cli script` and by pcsc-tools' scriptor on the same virtual CPU
# card in the same run. Prints the median and the best time of each over
# several alternating rounds, and the ratios ours / scriptor (1.0 or less:
# ours is no slower). On a busy machine the best times are the steadier.
#
# Usage: bench/script_bench.sh [BUILD_DIR]   (default: build)
# Needs pcscd with vpcd running (scripts/pcscd.sh) and /usr/bin/scriptor.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build}
CLI=$BUILD/cli/kovalen-cli
VREADER=$BUILD/sim/kovalen-vreader
READER="Virtual PCD 00 00"
LINES=1000
ROUNDS=${ROUNDS:-11}

for tool in "$CLI" "$VREADER" scriptor; do
  command -v "$tool" >/dev/null || { echo "script_bench: $tool not found" >&2; exit 2; }
done

work=$(mktemp -d)
vreader_pid=
cleanup() {
  if [ -n "$vreader_pid" ]; then
    kill "$vreader_pid" 2>/dev/null || true
    wait "$vreader_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The same commands for both: a SELECT answered from the card's table, and
# a READ BINARY that the card refuses (scriptor does not stop on it, and our
# line carries no expectation).
echo "00A4040007A0000000031010 = 6F038401AA9000" > "$work/table.txt"
echo "00B0000002 = 6A82" >> "$work/table.txt"
for ((i = 0; i < LINES / 2; ++i)); do
  printf '00A4040007A0000000031010 SW:9000\r\n00B0000002\r\n' >> "$work/ours.cos"
  printf '00A4040007A0000000031010\n00B0000002\n' >> "$work/scriptor.txt"
done

# The reader is shared machine-wide: hold its lock for the whole run.
. scripts/reader-lock.sh
reader_lock 9 || exit 1

"$VREADER" --card cpu --cpu-apdu-table "$work/table.txt" 9<&- &
vreader_pid=$!
printf '00B0000002\r\n' > "$work/probe.cos"
for ((i = 0; ; ++i)); do
  if "$CLI" --reader "$READER" script "$work/probe.cos" >/dev/null 2>&1; then
    break
  fi
  if ((i >= 100)); then
    echo "script_bench: no card on $READER" >&2
    exit 1
  fi
  sleep 0.1
done

now() { date +%s%N; }

time_ours() {
  local start end
  start=$(now)
  "$CLI" --reader "$READER" script "$work/ours.cos" > "$work/ours.out"
  end=$(now)
  echo $((end - start))
}

time_scriptor() {
  local start end
  start=$(now)
  scriptor -r "$READER" "$work/scriptor.txt" > "$work/scriptor.out" 2>&1
  end=$(now)
  echo $((end - start))
}

ours=()
theirs=()
for ((round = 0; round < ROUNDS; ++round)); do
  # Alternate the order so that neither always runs on a warmer service.
  if ((round % 2 == 0)); then
    ours+=("$(time_ours)")
    theirs+=("$(time_scriptor)")
  else
    theirs+=("$(time_scriptor)")
    ours+=("$(time_ours)")
  fi
done

# Both must have sent every line: ours echoes each command once.
sent=$(grep -c '^-> ' "$work/ours.out" || true)
if [ "$sent" -ne "$LINES" ]; then
  echo "script_bench: kovalen-cli sent $sent of $LINES commands" >&2
  exit 1
fi
answered=$(grep -c '^< ' "$work/scriptor.out" || true)
if [ "$answered" -ne "$LINES" ]; then
  echo "script_bench: scriptor got $answered of $LINES answers" >&2
  exit 1
fi

median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
best() { printf '%s\n' "$@" | sort -n | head -1; }
awk -v om="$(median "${ours[@]}")" -v tm="$(median "${theirs[@]}")" \
    -v ob="$(best "${ours[@]}")" -v tb="$(best "${theirs[@]}")" -v n="$LINES" -v r="$ROUNDS" 'BEGIN {
  printf "script of %d APDU lines, %d runs each (median / best)\n", n, r
  printf "kovalen-cli script: %.3f s / %.3f s\n", om / 1e9, ob / 1e9
  printf "scriptor:           %.3f s / %.3f s\n", tm / 1e9, tb / 1e9
  printf "ratio kovalen-cli / scriptor: %.2f (median), %.2f (best)\n", om / tm, ob / tb
}'
