#!/usr/bin/env bash
# The set-up helpers as a user meets them: the reader lock (made for every
# user whatever the umask, exclusive, never skipped) and scripts/pcscd.sh
# (names the fix when pcscd lacks the vpcd slots, and never stops pcscd or
# removes its files). Uses a lock file of its own, never the machine's.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export KOVALEN_READER_LOCK=$WORK/reader.lock
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The lock file is readable and writable for all, even under umask 077.
(umask 077 && "$ROOT/scripts/reader-lock.sh" true) || fail "lock helper failed on a fresh lock"
[ "$(stat -c %a "$KOVALEN_READER_LOCK")" = 666 ] || fail "lock file mode $(stat -c %a "$KOVALEN_READER_LOCK"), not 666"

# A second user waits while the first holds it, and runs once it is free.
coproc HOLDER { "$ROOT/scripts/reader-lock.sh" --hold; }
read -r said <&"${HOLDER[0]}"
[ "$said" = locked ] || fail "--hold said '$said'"
if timeout 1 "$ROOT/scripts/reader-lock.sh" touch "$WORK/ran" 2>/dev/null; then
  fail "a second holder ran while the lock was held"
fi
[ ! -e "$WORK/ran" ] || fail "the command ran without the lock"
exec {HOLDER[1]}>&-
wait "$HOLDER_PID"
timeout 5 "$ROOT/scripts/reader-lock.sh" touch "$WORK/ran" || fail "the lock was not released"

# A lock that cannot be opened stops the command: no run without the lock.
rm -f "$WORK/ran"
chmod 000 "$KOVALEN_READER_LOCK"
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$KOVALEN_READER_LOCK"
  chmod 711 "$WORK"
  runner=(su nobody -s /bin/bash -c "KOVALEN_READER_LOCK=$KOVALEN_READER_LOCK '$ROOT/scripts/reader-lock.sh' touch '$WORK/ran'")
  # nobody owns it now and may repair it; a file of another user it may not.
  chown root "$KOVALEN_READER_LOCK"
else
  runner=("$ROOT/scripts/reader-lock.sh" touch "$WORK/ran")
fi
"${runner[@]}" 2>/dev/null
status=$?
[ $status -eq 3 ] || fail "an unopenable lock gave status $status, not 3"
[ ! -e "$WORK/ran" ] || fail "the command ran without the lock"

# pcscd.sh: stand-ins record any attempt to stop pcscd or remove its files.
mkdir -p "$WORK/bin"
for tool in pkill killall rm systemctl; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$WORK" >"$WORK/bin/$tool"
  chmod +x "$WORK/bin/$tool"
done
printf '#!/bin/sh\nprintf "Some Reader 00 00\\n"\n' >"$WORK/without-slots"
printf '#!/bin/sh\nprintf "Virtual PCD 00 00\\nVirtual PCD 00 01\\n"\n' >"$WORK/with-slots"
chmod +x "$WORK/without-slots" "$WORK/with-slots"
if PATH="$WORK/bin:$PATH" "$ROOT/scripts/pcscd.sh" "$WORK/without-slots" 2>"$WORK/said"; then
  fail "pcscd.sh accepted a pcscd without the vpcd slots"
fi
grep -q "Restart it with: " "$WORK/said" || fail "pcscd.sh did not name the fix: $(cat "$WORK/said")"
PATH="$WORK/bin:$PATH" "$ROOT/scripts/pcscd.sh" "$WORK/with-slots" || fail "pcscd.sh refused a pcscd with the vpcd slots"
grep -E "^(pkill|killall|rm) " "$WORK/calls" 2>/dev/null && fail "pcscd.sh tried to stop pcscd or remove its files"

[ $failures -eq 0 ] && echo "setup scripts: all checks passed"
exit $((failures > 0))
