#!/usr/bin/env bash
# cmake --install into a fresh prefix, then the installed tree as a user meets it; moved as a
# whole it still runs, and without its program file it says so in one line.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/check_installed.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_installed "$scratch/prefix" "$scratch/first"
mv "$scratch/prefix" "$scratch/moved"
check_installed "$scratch/moved" "$scratch/second"

rm "$scratch/moved/lib/vexora/vexora.dat"
status=0
message=$(cd "$scratch/second/empty" && "$scratch/moved/bin/vexora" --headless --keys 4 2>&1) ||
  status=$?
[ "$status" -eq 5 ] || fail "a broken install gave status $status"
expected="vexora: the program file vexora.dat is not in $scratch/moved/lib/vexora (is the install complete?)"
[ "$message" = "$expected" ] || fail "a broken install said: $message"
echo "install: $(du -sk "$scratch/moved" | cut -f1) KiB installed; all checks passed"
