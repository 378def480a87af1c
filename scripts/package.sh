#!/usr/bin/env bash
# Makes the Debian package of Kovalen with CPack and checks it with lintian.
#
#   scripts/package.sh [--no-build] [--build-dir DIR] [--output DIR]
#
# Without --no-build it first installs what is missing and builds build/
# (as ./run.sh does). The package (kovalen_<version>_<arch>.deb) is written
# to the output folder (default: build/package) and its path printed last.
# lintian runs on it with every tag shown (--pedantic, --display-info);
# each tag that remains is overridden in the package (dist/lintian-overrides)
# and explained in README.md, so any other tag fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build
OUTPUT=
BUILD_FIRST=1
while [ $# -gt 0 ]; do
  case $1 in
    --no-build) BUILD_FIRST=0 ;;
    --build-dir) BUILD=$2; shift ;;
    --output) OUTPUT=$2; shift ;;
    *)
      echo "usage: scripts/package.sh [--no-build] [--build-dir DIR] [--output DIR]" >&2
      exit 2 ;;
  esac
  shift
done
OUTPUT=${OUTPUT:-$BUILD/package}
if [ "$BUILD_FIRST" = 1 ]; then
  scripts/deps.sh
  scripts/build.sh
fi
mkdir -p "$OUTPUT"
rm -f "$OUTPUT"/kovalen_*.deb
if ! cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$OUTPUT" >"$OUTPUT/cpack.log" 2>&1; then
  cat "$OUTPUT/cpack.log" >&2
  echo "cpack failed" >&2
  exit 1
fi
DEB=$(ls "$OUTPUT"/kovalen_*.deb)
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$DEB" 2> >(grep -v "running with root privileges" >&2)
echo "$DEB"
