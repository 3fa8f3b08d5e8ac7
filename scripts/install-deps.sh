#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the show need; with "web",
# those of the web form instead: Emscripten (with the acorn modules its JavaScript steps load),
# node and npm for the page's server and test, and Chromium for the headless test. Nothing is
# downloaded at build time: no Emscripten ports are used.
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev zlib1g-dev libpng-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev xxd
          clang libclang-rt-14-dev libfuzzer-14-dev xvfb
          libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
          ffmpeg)  # ffmpeg and ffprobe read the recordings back in the tests
missing=()
if [ "${1:-}" = web ]; then
  packages=(emscripten node-acorn nodejs chromium)
  # Some node packages bring npm along (and refuse Debian's); Debian's own node needs it apart.
  command -v npm >/dev/null || missing+=(npm)
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
