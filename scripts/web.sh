#!/usr/bin/env bash
# The show in a web browser. Installs what it needs, builds the site into build-web/site/
# (index.html, show_web.js, show_web.wasm, favicon.svg, and all of it in one file,
# vexora.html) and serves it on a local port, printing the address.
#   ./scripts/web.sh            build and serve (PORT=8000 ./scripts/web.sh for a fixed port)
#   ./scripts/web.sh --build    build only
#   ./scripts/web.sh --test     build, then run the page in headless Chromium against the
#                               native executable (pictures and sound must be the same)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-serve}
# The build runs the asset generators and needs the native tools as well.
./scripts/install-deps.sh
./scripts/install-deps.sh web
# Debian's Emscripten loads acorn from here, where node itself does not look.
export NODE_PATH=/usr/share/nodejs
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build=build-web
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSHOW_TESTS=OFF \
  -DSHOW_BENCHMARKS=OFF -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null
cmake --build "$build" -j "$jobs" --target show_web_site
site=$PWD/$build/site

case "$mode" in
  --build)
    echo "page in $site"
    ;;
  --test)
    # The native executable gives the reference pictures and sound.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "$jobs" --target vexora vexora_dat
    # The browser driver, at the version the lock file names, outside the source tree.
    npm_dir=$build/npm
    mkdir -p "$npm_dir"
    cp host/web/tests/package.json host/web/tests/package-lock.json "$npm_dir/"
    if ! cmp -s host/web/tests/package-lock.json "$npm_dir/node_modules/.package-lock.json.copy"; then
      (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error)
      cp host/web/tests/package-lock.json "$npm_dir/node_modules/.package-lock.json.copy"
    fi
    NODE_PATH=$PWD/$npm_dir/node_modules node host/web/tests/page_test.js "$site" build/bin
    ;;
  serve)
    exec node host/web/serve.js "$site" "${PORT:-0}"
    ;;
  *)
    echo "usage: $0 [--build | --test]" >&2
    exit 2
    ;;
esac
