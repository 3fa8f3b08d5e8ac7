#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the show need; with "web",
# those of the web form instead: Emscripten (with the acorn modules its JavaScript steps load),
# node and npm for the page's server and test, and Chromium and Firefox for the headless test.
# Nothing is downloaded at build time: no Emscripten ports are used. Does nothing when all is
# there; where it cannot install (no apt-get, no root and no sudo), it names what is missing and
# stops with status 1.
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev zlib1g-dev libpng-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev xxd libcli11-dev
          clang libclang-rt-14-dev libfuzzer-14-dev xvfb
          libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
          ffmpeg  # ffmpeg and ffprobe read the recordings back in the tests
          help2man file)  # the manual pages; file lets CPack find the package's dependencies
# The same needs in words, for machines that are not Debian.
needs="a C++20 compiler, CMake 3.20 or later, pkg-config, SDL2, zlib and libpng (with their
development headers), GoogleTest with GoogleMock, Google Benchmark, xxd, CLI11, FFmpeg's libraries
(avcodec, avformat, avutil, swscale, swresample, avfilter) and the ffmpeg and ffprobe commands, help2man
and file; for the fuzz targets clang with libFuzzer; for the window tests Xvfb"

if ! command -v dpkg-query >/dev/null 2>&1; then
  # Not Debian: whatever the system's own package manager installed will do.
  if command -v cmake >/dev/null && command -v c++ >/dev/null && command -v pkg-config >/dev/null &&
     pkg-config --exists sdl2 libpng zlib libavcodec libavformat libswscale libswresample libavfilter 2>/dev/null; then
    exit 0
  fi
  echo "install-deps.sh: this is not a Debian system, so nothing was installed." >&2
  echo "Install with your package manager: $needs." >&2
  exit 1
fi

missing=()
if [ "${1:-}" = web ]; then
  packages=(emscripten node-acorn nodejs chromium firefox-esr)
  # Some node packages bring npm along (and refuse Debian's); Debian's own node needs it apart.
  command -v npm >/dev/null || missing+=(npm)
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    SUDO=sudo
  else
    echo "install-deps.sh: missing packages: ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
if ! command -v apt-get >/dev/null; then
  echo "install-deps.sh: missing packages: ${missing[*]}" >&2
  echo "apt-get is not there to install them; install them (or: $needs) another way." >&2
  exit 1
fi
echo "install-deps.sh: installing ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
