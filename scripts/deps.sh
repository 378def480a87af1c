#!/usr/bin/env bash
# Installs the Debian packages the project needs, once; quiet when nothing is missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libpcsclite-dev pcscd vsmartcard-vpcd pcsc-tools
  qt6-base-dev qt6-charts-dev qt6-svg-dev fonts-wqy-microhei chromium
  libopenjp2-7-dev libsimpleini-dev libssl-dev openssl libeac-dev openpace
  libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev python3-jsonschema
  clang libclang-rt-14-dev llvm lld
  xvfb
  help2man man-db desktop-file-utils appstream bash-completion dpkg-dev file lintian
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
