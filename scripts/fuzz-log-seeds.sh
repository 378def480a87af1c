#!/usr/bin/env bash
# Makes the access harness's seeds from the virtual reader's exchange logs of
# PACE reads: for each cipher (on several curves, with the MRZ key or the
# CAN) kovalen-cli reads the specimen from a kovalen-vreader offering PACE
# only, and the card's answers up to the last GENERAL AUTHENTICATE (the
# reader's own FF commands left out) become one seed, a chip played by the
# input (control record: no computed step, the password used):
#   scripts/fuzz-log-seeds.sh [OUT_DIR]     (default tests/fuzz/corpus/access)
# Needs build/ (kovalen-vreader, kovalen-cli, kovalen-fuzz-seeds) and pcscd
# with the vpcd slots; holds the reader lock while a reader is on the slot.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$(realpath -m "${1:-tests/fuzz/corpus/access}")
BIN=$ROOT/build
READER="Virtual PCD 00 00"
MRZ="L898902C3674081221204159"
CAN="123456"
WORK=$(mktemp -d /tmp/kovalen-log-seeds-XXXXXX)
VREADER=
cleanup() {
  if [ -n "$VREADER" ]; then kill "$VREADER" 2>/dev/null || true; wait "$VREADER" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$OUT" "$WORK/Logs"

. scripts/reader-lock.sh
reader_lock 9 || exit 1

card_present() {
  "$BIN/cli/kovalen-cli" --reader "$READER" info >/dev/null 2>&1
}

# The card's exchanges up to the answer to the last GENERAL AUTHENTICATE
# (CLA 00, INS 86), without the reader's FF commands.
access_part() {
  awk '
    /^# atr / { print; next }
    /^> / { skip = ($2 ~ /^FF/); if (!skip) print; last = ($2 ~ /^0086/); next }
    /^< / { if (!skip) print; if (last) exit }' "$1"
}

# seed NAME CIPHER CURVE PASSWORD(mrz|can)
seed() {
  local name=$1 cipher=$2 curve=$3 password=$4 log=$WORK/$1.log
  : >"$log"
  "$BIN/sim/kovalen-vreader" --card passport --data "$BIN/sim/data/passport" --pace only --can "$CAN" \
    --pace-cipher "$cipher" --pace-curve "$curve" --exchange-log "$log" >"$WORK/vreader.out" 2>&1 9<&- &
  VREADER=$!
  for _ in $(seq 1 100); do card_present && break; sleep 0.1; done
  card_present || { echo "no card on \"$READER\": see $WORK/vreader.out" >&2; exit 1; }
  local args=(--mrz "$MRZ") control='\x00\x00'
  if [ "$password" = can ]; then args=(--can "$CAN"); control='\x00\x01'; fi
  (cd "$WORK" && "$BIN/cli/kovalen-cli" --reader "$READER" read "${args[@]}" --wait 10 >"$WORK/cli.out" 2>&1) ||
    { echo "$name: the read failed:" >&2; cat "$WORK/cli.out" >&2; exit 1; }
  kill "$VREADER"
  wait "$VREADER" 2>/dev/null || true
  VREADER=
  for _ in $(seq 1 100); do card_present || break; sleep 0.1; done
  access_part "$log" >"$WORK/access.log"
  printf "$control" >"$WORK/control"
  "$BIN/tests/fuzz/kovalen-fuzz-seeds" --from-log "$WORK/access.log" "$OUT/$name" "$WORK/control"
  echo "$OUT/$name: $(stat -c %s "$OUT/$name") bytes"
}

seed vreader-pace-3des-p256-mrz 3des 12 mrz
seed vreader-pace-3des-bp224-can 3des 11 can
seed vreader-pace-aes128-bp256-mrz aes128 13 mrz
seed vreader-pace-aes128-p192-can aes128 8 can
seed vreader-pace-aes192-p384-mrz aes192 15 mrz
seed vreader-pace-aes192-bp320-can aes192 14 can
seed vreader-pace-aes256-p521-mrz aes256 18 mrz
seed vreader-pace-aes256-bp512-can aes256 17 can
