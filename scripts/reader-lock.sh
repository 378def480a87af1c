#!/usr/bin/env bash
# The machine-wide lock of the virtual reader's vpcd slots: whoever puts a
# kovalen-vreader on a slot (tests, run.sh, benchmarks) holds it, so two
# users never share the reader. One lock file for every user of the
# machine, /tmp/kovalen-reader.lock (KOVALEN_READER_LOCK names another),
# created readable and writable for all whatever the umask, and taken
# through a read-only descriptor, so a file made by another user serves too.
#
#   scripts/reader-lock.sh COMMAND [ARG...]   runs COMMAND holding the lock
#   scripts/reader-lock.sh --hold             prints "locked" once it holds
#                                             the lock, keeps it until its
#                                             standard input closes
#   . scripts/reader-lock.sh                  defines reader_lock FD
#
# Waiting for the lock is said once on standard error. A lock that cannot be
# opened is an error (status 3), never a run without it.

KOVALEN_READER_LOCK=${KOVALEN_READER_LOCK:-/tmp/kovalen-reader.lock}

# reader_lock FD: opens the lock on descriptor FD (a number from 3 to 9) and
# waits until it holds it.
reader_lock() {
  local fd=$1
  if [ ! -e "$KOVALEN_READER_LOCK" ]; then
    (umask 000 && : >>"$KOVALEN_READER_LOCK") 2>/dev/null || true
  fi
  # A lock file of ours made by an older version under a narrower umask.
  if [ -O "$KOVALEN_READER_LOCK" ] && [ "$(stat -c %a "$KOVALEN_READER_LOCK")" != 666 ]; then
    chmod 0666 "$KOVALEN_READER_LOCK" 2>/dev/null || true
  fi
  if ! eval "exec $fd<\"\$KOVALEN_READER_LOCK\"" 2>/dev/null; then
    echo "reader lock: cannot open $KOVALEN_READER_LOCK (remove it, or make it readable for everyone)" >&2
    return 3
  fi
  if ! flock -n "$fd"; then
    echo "The virtual reader is in use (tests running?); waiting for it..." >&2
    flock "$fd" || return 3
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  if [ $# -eq 0 ]; then
    echo "usage: scripts/reader-lock.sh COMMAND [ARG...] | --hold" >&2
    exit 2
  fi
  reader_lock 9 || exit 3
  if [ "$1" = "--hold" ]; then
    echo locked
    while read -r _; do :; done
    exit 0
  fi
  "$@"
fi
