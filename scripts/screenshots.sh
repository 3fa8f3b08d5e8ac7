#!/usr/bin/env bash
# Renders the README's pictures with the show itself: a headless run without sound, with a
# screenshot in the middle of some of its scenes at the monitor's 4:3 shape, saved to
# docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target vexora vexora_dat
out=$PWD/docs/screenshots
mkdir -p "$out"
# The scenes count clock steps (12.8 a second) from the resynchronisation about two seconds
# in; these times fall in the middle of scenes 1, 3, 5, 8, 12, 18 and 19.
shots=(2.7=logo.png 8.2=fire-tunnel.png 16.9=zoom-plane.png 23.6=tube.png 32.2=caption.png
       48.2=blue-tunnel.png 56.8=greetings.png)
args=()
for s in "${shots[@]}"; do args+=(--screenshot "${s%%=*}=$out/${s#*=}"); done
cd build/bin
./vexora --headless --keys 4 --aspect 4:3 "${args[@]}" >/dev/null
echo "pictures in $out"
