#!/usr/bin/env bash
# Prepares a working directory for the tool: DIR, DIR/Logs, DIR/MRZ.dat (the
# specimen's MRZ key first, CR LF lines), DIR/config.ini (RF chip names) and
# the stand-in photo decoder WltRS.so when it has been built.
# Idempotent: an existing MRZ.dat or config.ini is never overwritten.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: scripts/workdir.sh DIR" >&2
  exit 2
fi
DIR=$1
ROOT=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$DIR/Logs"
# The photo decoder plug-in is loaded only from a folder that nobody else
# may write to; a umask of 002 would otherwise leave it group-writable.
chmod go-w "$DIR"

# The specimen travel document of the sample data (ICAO Doc 9303 holder):
# document number + check, birth date + check, expiry date + check.
SPECIMEN_KEY="L898902C3674081221204159"
if [ ! -e "$DIR/MRZ.dat" ]; then
  printf '%s\r\n' \
    "$SPECIMEN_KEY" \
    "// MRZ history" \
    "L898902C<369080619406236 ; ICAO Doc 9303 worked example" \
    >"$DIR/MRZ.dat"
fi

# RF chip names by register version; the first three characters of each
# value are not shown.
if [ ! -e "$DIR/config.ini" ]; then
  printf '%s\r\n' \
    "[RFChip]" \
    "88=01,FM17660" \
    "18=02,MFRC663" \
    "1A=03,MFRC663 Plus" \
    >"$DIR/config.ini"
fi

# The stand-in decoder for the virtual reader's identity-card photos
# (copied again when the build has a newer one).
PLUGIN=$(find "$ROOT/build" -name WltRS.so -type f 2>/dev/null | head -n1 || true)
if [ -n "$PLUGIN" ] && [ "$PLUGIN" -nt "$DIR/WltRS.so" ]; then
  cp "$PLUGIN" "$DIR/WltRS.so"
fi
if [ -e "$DIR/WltRS.so" ]; then
  chmod go-w "$DIR/WltRS.so"
fi
