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
. scripts/reader-lock.sh
reader_lock 9 || exit 1

READER="Virtual PCD 00 00"
EXCHANGES="$WORK/vreader-exchange.log"
: >"$EXCHANGES"
"$ROOT/build/sim/kovalen-vreader" --card passport --data "$ROOT/build/sim/data/passport" \
  --exchange-log "$EXCHANGES" >"$WORK/vreader.log" 2>&1 9<&- &
VREADER=$!
trap 'kill "$VREADER" 2>/dev/null || true; wait "$VREADER" 2>/dev/null || true' EXIT

# The card is on the slot once pcscd has seen the reader connect to vpcd:
# ask pcscd (a connect succeeds) rather than guess a time.
card_present() {
  "$ROOT/build/cli/kovalen-cli" --reader "$READER" info >/dev/null 2>&1
}
for _ in $(seq 1 100); do
  card_present && break
  if ! kill -0 "$VREADER" 2>/dev/null; then
    echo "kovalen-vreader did not start:" >&2
    cat "$WORK/vreader.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! card_present; then
  echo "No card appeared on \"$READER\" within 10 s: pcscd does not see the virtual reader." >&2
  echo "Check that \"$READER\" is listed by: build/cli/kovalen-cli readers" >&2
  echo "and see $WORK/vreader.log and $EXCHANGES." >&2
  exit 1
fi

cd "$WORK"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$ROOT/build/app/kovalen"
else
  KEY=$(head -n1 MRZ.dat | tr -d '\r')
  "$ROOT/build/cli/kovalen-cli" --reader "Virtual PCD 00 00" read --mrz "$KEY" --wait 10
fi
