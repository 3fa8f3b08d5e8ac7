#!/usr/bin/env bash
# Builds everything and runs the whole test suite. BUILD_DIR and SANITIZE=1 select a
# sanitizer build in another directory; WERROR=1 makes every warning (with -Wshadow and
# -Wconversion) an error, as CI does. JOBS sets how many compile and test jobs run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${BUILD_DIR:-build}
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${SANITIZE:-0}" = 1 ]; then
  flags+=(-DSHOW_SANITIZE=ON -DSHOW_BENCHMARKS=OFF)
fi
flags+=(-DSHOW_WERROR="$([ "${WERROR:-0}" = 1 ] && echo ON || echo OFF)")
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j "$jobs"
# One line per test: the result lines stay, the parallel run's "Start" lines go.
ctest --test-dir "$build" --output-on-failure -j "$jobs" | grep --line-buffered -v '^ *Start  *[0-9]*: '
