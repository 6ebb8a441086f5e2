#!/usr/bin/env bash
# Installs everything kolvane needs to build, run and test on Debian 12 (run as root).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3 clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nlohmann-json3-dev libbrotli-dev libmagic-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  binutils-mingw-w64-x86-64
  xvfb xauth xdotool x11-utils libx11-dev webkit2gtk-driver
  fonts-dejavu-core fonts-noto-color-emoji imagemagick hyperfine xsettingsd
)
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page's build tools need Node.js 20.19 or later.
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "install-deps: Node.js $(node --version) is too old for the page build; 20.19 or later is needed" >&2
  exit 1
fi
