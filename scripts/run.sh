#!/usr/bin/env bash
# Builds the show and runs it: in a window with sound where there is a display, otherwise
# headless with the sound saved to show.wav and a few screenshots. Arguments go to the
# launcher (its own options; after "--" the DOS command tail).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target launcher vexora_dat
cd build/bin
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./launcher "$@"
fi
echo "No display found: running headless (sound to show.wav)." >&2
exec ./launcher --headless --wav show.wav "$@"
