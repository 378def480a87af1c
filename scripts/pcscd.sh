#!/usr/bin/env bash
# Makes sure pcscd runs with the vpcd driver (virtual reader slots on ports
# 35963 and 35964). Starts it when it is not running; removes a stale socket.
set -euo pipefail
SOCKET=/run/pcscd/pcscd.comm
if pgrep -x pcscd >/dev/null 2>&1 && [ -S "$SOCKET" ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "pcscd is not running; start it as root: sudo pcscd" >&2
  exit 1
fi
pkill -x pcscd 2>/dev/null || true
rm -f "$SOCKET"
mkdir -p /run/pcscd
pcscd
for _ in $(seq 1 100); do
  [ -S "$SOCKET" ] && exit 0
  sleep 0.05
done
echo "pcscd did not come up" >&2
exit 1
