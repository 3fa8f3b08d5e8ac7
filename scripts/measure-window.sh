#!/usr/bin/env bash
# Measures the show in a window in real time on a private X server: vexora's --stats
# (the machine thread's and the process's CPU, pictures made and presented, how presents met
# the refresh and the sound, the sound latency and underruns) and the CPU of each thread.
# SOUND=dummy (default) plays into SDL's dummy driver; SOUND=pulse into a PulseAudio daemon
# of its own with a null sink (needs the pulseaudio package; for measuring only). FROM and
# TO choose the stretch of the show (default the fire tunnel, 5 to 13 s), KEYS the menu's
# answers (default 2251). Arguments go to vexora.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${BUILD_DIR:-build}/bin" && pwd)
from=${FROM:-5} to=${TO:-13} keys=${KEYS:-2251}
scratch=$(mktemp -d)
pulse_pid=
finish() {
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT

case "${SOUND:-dummy}" in
  dummy) export SDL_AUDIODRIVER=dummy ;;
  pulse)
    command -v pulseaudio >/dev/null || { echo "SOUND=pulse needs pulseaudio" >&2; exit 2; }
    export XDG_RUNTIME_DIR=$scratch PULSE_SERVER=unix:$scratch/native SDL_AUDIODRIVER=pulseaudio
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --disable-shm=yes \
      --load="module-null-sink sink_name=null" \
      --load="module-native-protocol-unix auth-anonymous=1 socket=$scratch/native" \
      >"$scratch/pulse.log" 2>&1 &
    pulse_pid=$!
    for _ in $(seq 50); do [ -S "$scratch/native" ] && break; sleep 0.1; done
    ;;
  *) echo "SOUND is dummy or pulse" >&2; exit 2 ;;
esac

# Samples every thread's CPU time over the middle of the run.
per_thread() {
  local pid=$1 seconds=$2
  sleep 1
  snapshot() { for t in /proc/"$pid"/task/*; do
    echo "$(basename "$t") $(tr ' ' _ <"$t"/comm) $(awk '{print $14 + $15}' "$t"/stat)"; done; }
  local before after
  before=$(snapshot 2>/dev/null) || return 0
  sleep "$seconds"
  after=$(snapshot 2>/dev/null) || return 0
  join <(sort <<<"$before") <(sort <<<"$after") |
    awk -v s="$seconds" -v hz="$(getconf CLK_TCK)" \
      '{ p = 100 * ($5 - $3) / hz / s; if (p >= 0.5) printf "thread %s %s: %.1f%% of a core\n", $1, $2, p }'
}

cd "$bin"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1"/vexora --keys "$2" --start-at "$3" --until "$4" --stats "${@:7}" >/dev/null &
  pid=$!
  '"$(declare -f per_thread)"'
  per_thread "$pid" "$5" >&2
  wait "$pid"' _ "$bin" "$keys" "$from" "$to" "$(( (to - from) / 2 ))" _ "$@"
