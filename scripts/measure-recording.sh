#!/usr/bin/env bash
# Measures how fast a headless recording goes: the whole show (or FROM to TO) recorded RUNS
# times on all the cores this shell may use and on two of them (CPUS, default 0,1, through
# taskset), each the fastest of its runs, as host seconds and times real time. KEYS are the
# menu's answers (default 2251), FILE the recording's name (its ending chooses the container,
# default show.mp4). Arguments go to vexora. The machine should be otherwise idle.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${BUILD_DIR:-build}/bin" && pwd)
keys=${KEYS:-2251} runs=${RUNS:-3} cpus=${CPUS:-0,1} file=${FILE:-show.mp4}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clip=()
[ -n "${FROM:-}" ] && clip+=(--video-from "$FROM")
[ -n "${TO:-}" ] && clip+=(--video-to "$TO")

# The fastest of the runs, in host seconds; the length of the video on the side.
fastest() {
  local best=""
  for _ in $(seq "$runs"); do
    local start end took
    start=$(date +%s.%N)
    "$@" "$bin/vexora" --headless --keys "$keys" "${clip[@]}" --video "$scratch/$file" \
      "${EXTRA[@]}" </dev/null >/dev/null 2>"$scratch/err" || { cat "$scratch/err" >&2; exit 1; }
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}
EXTRA=("$@")
length=""
report() {
  local what=$1 seconds=$2
  [ -n "$length" ] || length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 \
                                 "$scratch/$file")
  printf '%-22s %6.2f s  %5.2fx real time (%.3f s of video)\n' "$what" "$seconds" \
    "$(echo "$length / $seconds" | bc -l)" "$length"
}
report "all $(nproc) cores:" "$(fastest)"
report "cores $cpus:" "$(fastest taskset -c "$cpus")"
