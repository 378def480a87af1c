#!/usr/bin/env bash
# Installs what is missing, builds, starts pcscd and the virtual reader with
# the specimen passport, and runs the tool in ./work (a working directory
# with Logs/, MRZ.dat, config.ini and the stand-in photo decoder).
# With a display it opens the dialog; without one it reads the specimen
# with the command line and prints the log and the document text.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
scripts/deps.sh
scripts/build.sh
scripts/pcscd.sh
scripts/workdir.sh "$ROOT/work"
pkill -f "kovalen-vreader" 2>/dev/null || true
"$ROOT/build/sim/kovalen-vreader" --profile passport --data "$ROOT/build/sim/data" >"$ROOT/work/vreader.log" 2>&1 &
VREADER=$!
trap 'kill $VREADER 2>/dev/null || true' EXIT
cd "$ROOT/work"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$ROOT/build/app/kovalen"
else
  "$ROOT/build/cli/kovalen-cli" read --mrz "$(head -n1 MRZ.dat | tr -d '\r')"
fi
