#!/usr/bin/env bash
# Builds the show and its tools and runs it: in a window with sound where there is a display;
# otherwise headless with the sound saved to build/bin/show.wav and a few 4:3 screenshots, the
# menu answered at the terminal or, when no one can type (no terminal), with the Sound Blaster
# Pro answers; either way it ends by saying where the sound and the pictures are. Arguments go
# to vexora (its own options; after "--" the DOS command tail). RUN_SKIP_BUILD=1 runs
# what is built already; BUILD_DIR chooses another build directory, JOBS the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ "${RUN_SKIP_BUILD:-0}" != 1 ]; then
  ./scripts/install-deps.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  # With the manual pages and the icon, so that `cmake --install` can follow this build.
  cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" \
    --target vexora vexora_dat modtool install_files
fi
cd "$build/bin"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./vexora "$@"
fi

shots=(2.7=logo.png 23.6=tube.png 48.2=blue-tunnel.png)
if [ -t 0 ]; then
  echo "No display: the show runs headless in this terminal, its sound to $PWD/show.wav." >&2
  echo "Answer the menu with the keys 2 2 5 1 (Sound Blaster Pro, stereo); 1 2 5 1 is the" >&2
  echo "Sound Blaster (mono), 3 4 5 1 the UltraSound, 4 no sound. Esc ends the show." >&2
  keys=()
else
  keys=(--keys 2251)
  for argument in "$@"; do
    case "$argument" in --keys|--keys=*) keys=() ;; esac
  done
  if [ ${#keys[@]} -gt 0 ]; then
    echo "No display and no terminal: running the show headless with the Sound Blaster Pro" \
         "answers (2251); choose others with: ./scripts/run.sh --keys 1251 (mono)," \
         "--keys 3451 (UltraSound) or --keys 4 (no sound)." >&2
  fi
fi
# The screenshots at the monitor's 4:3, as the README's pictures, unless asked otherwise.
aspect=(--aspect 4:3)
for argument in "$@"; do
  case "$argument" in --aspect|--aspect=*) aspect=() ;; esac
done
mkdir -p screenshots
# In the middle of the logo, the tube and the blue tunnel (see scripts/screenshots.sh).
args=()
for s in "${shots[@]}"; do args+=(--screenshot "${s%%=*}=screenshots/${s#*=}"); done
status=0
./vexora --headless ${keys[@]+"${keys[@]}"} ${aspect[@]+"${aspect[@]}"} --wav show.wav \
  "${args[@]}" "$@" || status=$?
echo "Sound: $PWD/show.wav; screenshots: $PWD/screenshots/ (${shots[*]#*=})" >&2
exit "$status"
