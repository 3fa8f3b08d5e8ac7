#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS (60 by default), seeded
# with the modules the tests make and the show's own module. Fails on a finding; the input
# that found it lands in BUILD_DIR/fuzz/findings/. Without clang there is nothing to do.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed; skipped"
  exit 0
fi
build=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DSHOW_FUZZ=ON -DSHOW_TESTS=OFF -DSHOW_BENCHMARKS=OFF
cmake --build "$build" -j "$jobs" --target mix_module_fuzz gus_module_fuzz program_file_fuzz \
  make_fuzz_seeds show_module vexora_dat
work="$build/fuzz"
mkdir -p "$work/seeds" "$work/findings"
"$build/tests/fuzz/make_fuzz_seeds" "$work/seeds"
cp "$build/assets/orbe.mod" "$work/seeds/"
# The program-file loader starts from the show's own program file.
mkdir -p "$work/program-seeds"
cp "$build/bin/vexora.dat" "$work/program-seeds/"
passed=0
failed=0
# Inputs are bounded (the targets skip larger ones too): the module loaders' decisions lie in
# the first kilobytes and the patterns, the program file's in its header and size.
for target in mix_module_fuzz gus_module_fuzz program_file_fuzz; do
  corpus="$work/corpus-$target"
  seeds="$work/seeds" max_len=65536
  [ "$target" = program_file_fuzz ] && seeds="$work/program-seeds" max_len=8388608
  mkdir -p "$corpus"
  echo "== $target for $seconds s =="
  "$build/tests/fuzz/$target" "$corpus" "$seeds" -max_total_time="$seconds" \
    -max_len="$max_len" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/findings/$target-" && passed=$((passed + 1)) || failed=$((failed + 1))
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
