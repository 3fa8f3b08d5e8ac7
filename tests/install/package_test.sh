#!/usr/bin/env bash
# cpack -G DEB, then the package's contents as installed: unpacked into a folder of its own
# (the same tree as under /usr, moved); in CI (CI=true, as root) also installed into the
# system with dpkg, run from the PATH and removed again.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/check_installed.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
deb=$(ls "$scratch"/out/vexora_*.deb)
[ -f "$deb" ] || fail "cpack made no .deb"
depends=$(dpkg-deb --field "$deb" Depends)
for need in libsdl2-2.0-0 libpng16-16 libavcodec; do
  grep -q "$need" <<<"$depends" || fail "the package does not depend on $need: $depends"
done
dpkg-deb -x "$deb" "$scratch/root"
check_installed "$scratch/root/usr" "$scratch/unpacked"

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null; then
  dpkg -i "$deb" >/dev/null
  trap 'dpkg -r vexora >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  [ "$(command -v vexora)" = /usr/bin/vexora ] || fail "vexora is not on the PATH"
  check_installed /usr "$scratch/system"
  dpkg -r vexora >/dev/null
  [ ! -e /usr/bin/vexora ] || fail "dpkg -r left /usr/bin/vexora"
  echo "package: installed, ran and removed with dpkg"
fi
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB; all checks passed"
