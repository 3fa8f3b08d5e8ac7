#!/usr/bin/env bash
# Builds everything and runs the whole test suite. BUILD_DIR and SANITIZE=1 select a
# sanitizer build in another directory.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${BUILD_DIR:-build}
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${SANITIZE:-0}" = 1 ]; then
  flags+=(-DSHOW_SANITIZE=ON -DSHOW_BENCHMARKS=OFF)
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j "$jobs"
# One line per test: the result lines stay, the parallel run's "Start" lines go.
ctest --test-dir "$build" --output-on-failure -j "$jobs" | grep --line-buffered -v '^ *Start  *[0-9]*: '
