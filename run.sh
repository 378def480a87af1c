#!/usr/bin/env bash
# Installs what is missing, builds, starts pcscd and the virtual reader with
# the specimen passport, and runs the tool in ./work (a working directory
# with Logs/, MRZ.dat, config.ini and the stand-in photo decoder).
# With a display it opens the dialog; without one it reads the specimen
# with the command line and prints the log and the document text.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
WORK="$ROOT/work"
scripts/deps.sh
scripts/build.sh
scripts/pcscd.sh
scripts/workdir.sh "$WORK"

# The virtual reader's slot is shared with the tests: hold the same lock
# while our reader is on it.
exec 9>>/tmp/kovalen-reader.lock
if ! flock -n 9; then
  echo "The virtual reader is in use (tests running?); waiting for it..." >&2
  flock 9
fi

EXCHANGES="$WORK/vreader-exchange.log"
: >"$EXCHANGES"
"$ROOT/build/sim/kovalen-vreader" --card passport --data "$ROOT/build/sim/data/passport" \
  --exchange-log "$EXCHANGES" >"$WORK/vreader.log" 2>&1 &
VREADER=$!
trap 'kill "$VREADER" 2>/dev/null || true; wait "$VREADER" 2>/dev/null || true' EXIT

# The card is on the slot once the reader has connected to vpcd; pcscd
# notices it at its next poll.
for _ in $(seq 1 100); do
  grep -q "card inserted" "$EXCHANGES" 2>/dev/null && break
  if ! kill -0 "$VREADER" 2>/dev/null; then
    echo "kovalen-vreader did not start:" >&2
    cat "$WORK/vreader.log" >&2
    exit 1
  fi
  sleep 0.1
done
sleep 0.5

cd "$WORK"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$ROOT/build/app/kovalen"
else
  KEY=$(head -n1 MRZ.dat | tr -d '\r')
  "$ROOT/build/cli/kovalen-cli" --reader "Virtual PCD 00 00" read --mrz "$KEY" --wait 10
fi
