#!/usr/bin/env bash
# The installed Kovalen as a user meets it, in one step per ctest test:
#
#   InstallTest.sh install  BUILD-DIR   cmake --install into BUILD-DIR/install-test/root (prefix /usr)
#   InstallTest.sh files    BUILD-DIR   the layout; no path of the build or source tree in any
#                                       installed file, no RPATH; the programs run
#   InstallTest.sh validate BUILD-DIR   desktop entry, metainfo, manual pages, icons, completions
#   InstallTest.sh read     BUILD-DIR   a read of the virtual passport, installed programs and data only
#   InstallTest.sh package  BUILD-DIR   the .deb (scripts/package.sh, lintian included) and its
#                                       contents, in BUILD-DIR/package-test
set -uo pipefail
STEP=$1
BUILD=$(cd "$2" && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
DESTDIR_ROOT=$BUILD/install-test/root
PREFIX=$DESTDIR_ROOT/usr
# From the build tree's configuration (set by ctest).
PLUGIN_DIR=${KOVALEN_INSTALL_PLUGINDIR:?}
APP_ID=${KOVALEN_APP_ID:?}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
  [ "$failures" -eq 0 ] || echo "$failures failure(s)" >&2
  exit $((failures > 0))
}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# What both ways of installing put where (below the prefix).
EXPECTED=(
  bin/kovalen bin/kovalen-cli bin/kovalen-vreader
  "$PLUGIN_DIR/WltRS.so" "$PLUGIN_DIR/kovalen-plots.so"
  share/kovalen/schemas/kovalen-cli.schema.json
  share/kovalen/data/passport.ini share/kovalen/data/idcard.ini share/kovalen/data/cpu.ini
  share/kovalen/data/passport/011E share/kovalen/data/passport/aa-key.pem share/kovalen/data/pki/csca.pem
  share/kovalen/data/idcard-resident.bin share/kovalen/data/faces/face.jpg
  "share/applications/$APP_ID.desktop" "share/metainfo/$APP_ID.metainfo.xml"
  "share/icons/hicolor/48x48/apps/$APP_ID.png" "share/icons/hicolor/256x256/apps/$APP_ID.png"
  share/man/man1/kovalen.1.gz share/man/man1/kovalen-cli.1.gz share/man/man1/kovalen-vreader.1.gz
  share/bash-completion/completions/kovalen-cli share/bash-completion/completions/kovalen-vreader
  share/doc/kovalen/copyright share/doc/kovalen/changelog.gz
)

step_install() {
  rm -rf "$BUILD/install-test"
  if ! DESTDIR=$DESTDIR_ROOT cmake --install "$BUILD" --prefix /usr >"$WORK/install.log" 2>&1; then
    cat "$WORK/install.log" >&2
    fail "cmake --install failed"
  fi
  for file in "${EXPECTED[@]}"; do
    [ -f "$PREFIX/$file" ] || fail "not installed: $file"
  done
  [ ! -e "$PREFIX/share/kovalen/data/.generated" ] || fail "the data generator's stamp was installed"
}

step_files() {
  # Nothing installed names the build or the source tree (compiled-in
  # paths, RPATHs, generated pages).
  local found
  found=$(grep -rlaF -e "$BUILD" -e "$SOURCE" "$DESTDIR_ROOT")
  [ -z "$found" ] || fail "installed files name the build or source tree: $found"
  local elf
  for elf in "$PREFIX"/bin/* "$PREFIX/$PLUGIN_DIR/WltRS.so" "$PREFIX/$PLUGIN_DIR/kovalen-plots.so"; do
    if readelf -d "$elf" | grep -qE "RPATH|RUNPATH"; then
      fail "$elf has an RPATH: $(readelf -d "$elf" | grep -E 'RPATH|RUNPATH')"
    fi
  done
  [ "$("$PREFIX/bin/kovalen-cli" --version)" = "kovalen-cli 1.0.04" ] || fail "kovalen-cli --version"
  [ "$("$PREFIX/bin/kovalen" --version)" = "kovalen 1.0.04" ] || fail "kovalen --version"
  [ "$("$PREFIX/bin/kovalen-vreader" --version)" = "kovalen-vreader 1.0.04" ] || fail "kovalen-vreader --version"
  "$PREFIX/bin/kovalen-vreader" --help >"$WORK/help.txt" 2>&1 || fail "kovalen-vreader --help exited $?"
  grep -q -- "--profile FILE|NAME" "$WORK/help.txt" || fail "kovalen-vreader --help lacks its options"
  # A profile named without a path is looked for in the installed sample
  # data, found from the executable's own folder.
  "$PREFIX/bin/kovalen-vreader" --profile no-such-profile >/dev/null 2>"$WORK/profile.txt"
  grep -qF "cannot open profile $PREFIX/bin/../share/kovalen/data/no-such-profile.ini" "$WORK/profile.txt" \
    || fail "the profile is not looked for in the installed data: $(cat "$WORK/profile.txt")"
}

step_validate() {
  desktop-file-validate "$PREFIX/share/applications/$APP_ID.desktop" || fail "desktop-file-validate"
  appstreamcli validate --no-net "$PREFIX/share/metainfo/$APP_ID.metainfo.xml" >"$WORK/as.txt" 2>&1 \
    || fail "appstreamcli validate: $(cat "$WORK/as.txt")"
  local page warnings
  for page in kovalen kovalen-cli kovalen-vreader; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$PREFIX/share/man/man1/$page.1.gz" 2>&1 >"$WORK/$page.txt")
    [ -z "$warnings" ] || fail "man $page: $warnings"
    grep -q "^NAME" "$WORK/$page.txt" || fail "man $page has no NAME section"
  done
  # The generated pages carry every command and option of the programs' help.
  grep -Eq "kovalen-cli params write (\[OPTIONS\] )?SAM POLL TYPES SPEED" "$WORK/kovalen-cli.txt" || fail "kovalen-cli(1) lacks params write"
  grep -q "kovalen-cli apdu \[OPTIONS\] HEX" "$WORK/kovalen-cli.txt" || fail "kovalen-cli(1) lacks apdu"
  grep -q "kovalen-cli watch \[OPTIONS\]" "$WORK/kovalen-cli.txt" || fail "kovalen-cli(1) lacks watch"
  grep -q -- "--pace-cipher NAME" "$WORK/kovalen-vreader.txt" || fail "kovalen-vreader(1) lacks --pace-cipher"
  local size
  for size in 16 22 24 32 48 64 128 256; do
    file "$PREFIX/share/icons/hicolor/${size}x$size/apps/$APP_ID.png" | grep -q "PNG image data, $size x $size" \
      || fail "icon ${size}x$size"
  done
  check_completions
}

# complete COMMAND-LINE: the words bash-completion offers at its end.
complete() {
  local program=${1%% *}
  (cd "$WORK/empty" && PATH=$PREFIX/bin:$PATH bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE=$2 COMP_POINT=${#2}
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "$3"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ \
    "$PREFIX/share/bash-completion/completions/$program" "$1" "_${program//-/_}")
}

check_completions() {
  mkdir -p "$WORK/empty"
  local cases=(
    "kovalen-cli re|read readers"
    "kovalen-cli |apdu info params qualify read readers rf script watch"
    "kovalen-cli watch --|--events --json"
    "kovalen-cli params |read write"
    "kovalen-cli --re|--reader"
    "kovalen-cli info --|--atr --json"
    "kovalen-cli read --ac|--access"
    "kovalen-cli read --access |auto bac pace"
    "kovalen-cli --reader X read --mrz KEY --ti|--timing"
    "kovalen-vreader --car|--card"
    "kovalen-vreader --card |cpu idcard passport pcsc-test s50 s70 ultralight"
    "kovalen-vreader --rate |106 212 424 848 speed"
    "kovalen-vreader --profile pa|passport"
    "kovalen-vreader --type-b --ty|--type-b"
  )
  local entry line expected got
  for entry in "${cases[@]}"; do
    line=${entry%%|*}
    expected=${entry#*|}
    got=$(complete "$line")
    [ "$got" = "$expected " ] || fail "completion of '$line': '$got', not '$expected'"
  done
}

step_read() {
  # The virtual passport on "Virtual PCD 00 00" under the machine-wide
  # reader lock, with the installed programs and sample data only.
  # shellcheck source=/dev/null
  . "$SOURCE/scripts/reader-lock.sh"
  reader_lock 9 || { fail "cannot take the reader lock"; finish; }
  mkdir -p "$WORK/run/Logs"
  cd "$WORK/run" || finish
  "$PREFIX/bin/kovalen-vreader" --profile passport --exchange-log "$WORK/exchanges.log" \
    >"$WORK/vreader.log" 2>&1 9<&- &
  local vreader=$!
  local reader="Virtual PCD 00 00"
  for _ in $(seq 1 100); do
    "$PREFIX/bin/kovalen-cli" --reader "$reader" info >/dev/null 2>&1 && break
    sleep 0.1
  done
  local key
  key=$(head -n1 "$PREFIX/share/kovalen/data/passport/MRZ.txt")
  "$PREFIX/bin/kovalen-cli" --reader "$reader" read --mrz "$key" --wait 10 \
    --verify --csca "$PREFIX/share/kovalen/data/pki/csca.pem" >"$WORK/read.txt" 2>"$WORK/read.err"
  local status=$?
  # A short qualification: its report's plots come from the installed
  # plot module, found from the installed kovalen-cli.
  "$PREFIX/bin/kovalen-cli" --reader "$reader" qualify --parts identity --report "$WORK/report" \
    >"$WORK/qualify.txt" 2>"$WORK/qualify.err"
  local qualify_status=$?
  kill "$vreader" 2>/dev/null
  wait "$vreader" 2>/dev/null
  [ $status -eq 0 ] || fail "the read exited $status: $(cat "$WORK/read.err" "$WORK/vreader.log")"
  [ $qualify_status -eq 0 ] || fail "qualify exited $qualify_status: $(cat "$WORK/qualify.err")"
  [ -f "$WORK/report/report.html" ] || fail "qualify wrote no report.html"
  ! grep -q "has no plots" "$WORK/qualify.err" || fail "the installed plot module was not found: $(cat "$WORK/qualify.err")"
  grep -q "^P<UTOERIKSSON<<ANNA<MARIA" "$WORK/read.txt" || fail "no document text in the read's output"
  grep -q "^verdict: genuine" "$WORK/read.txt" || fail "the installed specimen is not genuine: $(grep -E '^(hash|signature|chain|active|mrz|verdict)' "$WORK/read.txt")"
  grep -q "^image: ./ImageDG2.jpg" "$WORK/read.txt" || fail "no face image"
  ls Logs/*.log >/dev/null 2>&1 || fail "no working log"
}

step_package() {
  local out=$BUILD/package-test
  if ! "$SOURCE/scripts/package.sh" --no-build --build-dir "$BUILD" --output "$out" >"$WORK/package.txt" 2>&1; then
    cat "$WORK/package.txt" >&2
    fail "scripts/package.sh (cpack, lintian) failed"
    finish
  fi
  local deb
  deb=$(tail -n1 "$WORK/package.txt")
  dpkg-deb -c "$deb" >"$WORK/contents.txt" || fail "dpkg-deb -c"
  echo "Contents of $deb:"
  cat "$WORK/contents.txt"
  local file
  for file in "${EXPECTED[@]}" share/lintian/overrides/kovalen; do
    grep -q " \./usr/$file\$" "$WORK/contents.txt" || fail "not in the package: /usr/$file"
  done
  if grep -q " \./usr/local/" "$WORK/contents.txt"; then
    fail "the package installs under /usr/local"
  fi
  local field
  field=$(dpkg-deb -f "$deb" Depends)
  for dependency in libpcsclite1 libqt6widgets6 libopenjp2-7 libssl3; do
    [[ $field == *"$dependency "* ]] || fail "Depends lacks $dependency: $field"
  done
  [[ $(dpkg-deb -f "$deb" Recommends) == *pcscd* ]] || fail "pcscd not recommended"
  [[ $(dpkg-deb -f "$deb" Suggests) == *vsmartcard-vpcd* ]] || fail "vsmartcard-vpcd not suggested"
  [ "$(dpkg-deb -f "$deb" Version)" = 1.0.04 ] || fail "version $(dpkg-deb -f "$deb" Version)"
}

case $STEP in
  install | files | validate | read | package) "step_$STEP" ;;
  *) echo "unknown step $STEP" >&2; exit 2 ;;
esac
finish
