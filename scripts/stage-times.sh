#!/usr/bin/env bash
# Prints the stage times of a ./test.sh run from its saved output
# (./test.sh 2>&1 | tee test.log; scripts/stage-times.sh test.log), one
# stage a line and the total, in minutes and seconds. Background stages
# (the trees built while the Release tests run) are listed in brackets and
# left out of the total: their time lies inside the stages around them.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/stage-times.sh TEST-LOG" >&2; exit 2; }
awk '
  /^stage .*: [0-9]+ s$/ {
    name = $0; sub(/^stage /, "", name); sub(/: [0-9]+ s$/, "", name)
    s = $(NF - 1); total += s
    printf "%-20s %4d s  %2d:%02d\n", name, s, s / 60, s % 60
  }
  /^background stage .*: [0-9]+ s$/ {
    name = $0; sub(/^background stage /, "", name); sub(/: [0-9]+ s$/, "", name)
    s = $(NF - 1)
    printf "%-20s %4d s  %2d:%02d\n", "(" name ")", s, s / 60, s % 60
  }
  END { printf "%-20s %4d s  %2d:%02d\n", "total", total, total / 60, total % 60 }
' "$1"
