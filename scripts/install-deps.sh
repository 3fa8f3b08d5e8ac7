#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the show need.
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev zlib1g-dev libpng-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev xxd
          clang libclang-rt-14-dev libfuzzer-14-dev xvfb
          libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
          ffmpeg)  # ffmpeg and ffprobe read the recordings back in the tests
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
