#!/usr/bin/env bash
# Makes the access harness's seeds from the virtual reader's exchange logs of
# PACE reads: for each cipher and mapping (on several curves and prime
# fields, with the MRZ key or the CAN) kovalen-cli reads the specimen from a
# kovalen-vreader offering PACE only, and the card's answers up to the last
# GENERAL AUTHENTICATE (the reader's own FF commands left out) become one
# seed, a chip played by the input (control record: no computed step, the
# password used):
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

# seed NAME PASSWORD(mrz|can) DATA-SET KOVALEN-VREADER-OPTIONS...
seed() {
  local name=$1 password=$2 set=$3 log=$WORK/$1.log
  shift 3
  : >"$log"
  "$BIN/sim/kovalen-vreader" --card passport --data "$BIN/sim/data/$set" --pace only --can "$CAN" "$@" \
    --exchange-log "$log" >"$WORK/vreader.out" 2>&1 9<&- &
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

gm() { seed "vreader-pace-$1-$2-$4" "$4" passport --pace-cipher "$1" --pace-curve "$3"; }
gm 3des p256 12 mrz
gm 3des bp224 11 can
gm aes128 bp256 13 mrz
gm aes128 p192 8 can
gm aes192 p384 15 mrz
gm aes192 bp320 14 can
gm aes256 p521 18 mrz
gm aes256 bp512 17 can
gm aes128 dh0 0 mrz
gm 3des dh2 2 can
seed vreader-pace-im-aes256-bp384-mrz mrz passport --pace-mapping im --pace-cipher aes256 --pace-curve 16
seed vreader-pace-im-3des-dh1-can can passport --pace-mapping im --pace-cipher 3des --pace-curve 1
seed vreader-pace-cam-aes192-bp256-mrz mrz passport-eac-ecdh-aes128 --pace-mapping cam --pace-cipher aes192 --pace-curve 13
