#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libfribidi-dev libharfbuzz-dev libfontconfig-dev libunibreak-dev
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  nlohmann-json3-dev libfmt-dev libcli11-dev
  libcurl4-openssl-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth sox python3 tzdata
  librsvg2-bin desktop-file-utils appstream dpkg-dev
)
# The save-file interoperability tests use Mono's BinaryFormatter as the peer.
mono_packages=(mono-mcs mono-runtime libmono-corlib4.5-cil)
# Fuzz targets are built with clang when it is there; the authentication
# emulator of `make test-online` runs on Node.js (firebase-tools from npm).
optional_packages=(clang libclang-rt-14-dev)
want_node=0
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  want_node=1
  optional_packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}" "${mono_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ "$want_node" -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  if [ ${#missing[@]} -eq 0 ]; then
    echo "bootstrap: Node.js and npm are not installed (needs root); the emulator test will be skipped"
    exit 0
  fi
  echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
# Optional: never fail the bootstrap for these.
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${optional_packages[@]}" || true
