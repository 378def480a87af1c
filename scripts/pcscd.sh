#!/usr/bin/env bash
# Makes sure pcscd runs with the vpcd driver (the virtual reader's slots
# "Virtual PCD 00 00" on port 35963 and "Virtual PCD 00 01" on 35964).
# Starts pcscd when it is not running: through its socket unit on a machine
# run by systemd, else directly. Never stops a running pcscd and never
# removes its files: pcscd is shared with everything else on the machine.
# When something stands in the way, says so with the command that fixes it.
#
# Usage: scripts/pcscd.sh [KOVALEN_CLI]   (default: build/cli/kovalen-cli,
# used to check that pcscd lists the vpcd slots, when it has been built)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CLI=${1:-$ROOT/build/cli/kovalen-cli}
SOCKET=/run/pcscd/pcscd.comm
PIDFILE=/run/pcscd/pcscd.pid
SLOTS=("Virtual PCD 00 00" "Virtual PCD 00 01")

# The way systemd itself tells that it runs the machine (sd_booted).
systemd_runs() { [ -d /run/systemd/system ]; }

running() {
  if systemd_runs; then
    systemctl is-active --quiet pcscd.service || systemctl is-active --quiet pcscd.socket
  else
    # The machine's pcscd is the one its pid file names: a test's private
    # pcscd (in a mount namespace of its own) must not pass for it.
    local pid
    [ -S "$SOCKET" ] && pid=$(tr -dc 0-9 <"$PIDFILE" 2>/dev/null) && [ -n "$pid" ] \
      && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = pcscd ]
  fi
}

# As root: starts pcscd and waits for its socket. Otherwise names the command.
start() {
  if systemd_runs; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "pcscd is not running; start it with: sudo systemctl start pcscd.socket" >&2
      return 1
    fi
    systemctl start pcscd.socket
  else
    if [ "$(id -u)" -ne 0 ]; then
      echo "pcscd is not running; start it with: sudo pcscd" >&2
      return 1
    fi
    mkdir -p /run/pcscd
    # pcscd clears the files of a pcscd that died, but refuses a socket it
    # cannot account for; that one is the operator's to remove.
    if ! pcscd; then
      echo "pcscd did not start; if no pcscd runs, clear its old files with:" \
        "sudo rm -f $SOCKET $PIDFILE && sudo pcscd" >&2
      return 1
    fi
  fi
  for _ in $(seq 1 100); do
    [ -S "$SOCKET" ] && return 0
    sleep 0.05
  done
  echo "pcscd did not come up (no $SOCKET after 5 s)" >&2
  return 1
}

# pcscd reads its serial drivers (vpcd among them) only when it starts: one
# started before vsmartcard-vpcd was installed lists no virtual slots.
check_slots() {
  [ -x "$CLI" ] || return 0
  local readers missing=()
  # A pcscd that has just started may still be adding its readers.
  for _ in $(seq 1 20); do
    # The name is the last column (index and card presence come before it).
    readers=$("$CLI" readers 2>/dev/null | awk -F'\t' '{ print $NF }' || true)
    missing=()
    for slot in "${SLOTS[@]}"; do
      grep -qxF "$slot" <<<"$readers" || missing+=("\"$slot\"")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    sleep 0.1
  done
  echo "pcscd runs without the vpcd slots (${missing[*]} not listed by kovalen-cli readers):" \
    "it started before the vpcd driver was installed." >&2
  if systemd_runs; then
    echo "Restart it with: sudo systemctl restart pcscd.service" >&2
  else
    echo "Restart it with: sudo sh -c 'kill \$(cat $PIDFILE) && sleep 1 && pcscd'" >&2
  fi
  return 1
}

running || start
check_slots
