# Checks an installed tree at prefix $1 (sourced by the install and package tests): the files
# are where they belong, and the installed vexora runs from an empty folder, leaving it and
# the temporary folder empty, records a video through its installed module, and has a manual
# page that shows its options.
check_installed() {
  local prefix=$1 scratch=$2
  local f
  for f in bin/vexora bin/modtool lib/vexora/vexora.dat lib/vexora/video_recorder.so \
           share/man/man1/vexora.1 share/man/man1/modtool.1 share/applications/vexora.desktop \
           share/icons/hicolor/256x256/apps/vexora.png; do
    [ -f "$prefix/$f" ] || fail "$f is not installed in $prefix"
  done
  mkdir -p "$scratch/empty" "$scratch/tmp"
  (cd "$scratch/empty" && TMPDIR="$scratch/tmp" "$prefix/bin/vexora" --headless --keys 2251 \
      --until 30 --quiet </dev/null >/dev/null) || fail "the installed vexora did not run"
  [ -z "$(ls -A "$scratch/empty")" ] || fail "the run left files where it was started"
  [ -z "$(ls -A "$scratch/tmp")" ] || fail "the run left its drive behind"
  (cd "$scratch/empty" && TMPDIR="$scratch/tmp" "$prefix/bin/vexora" --headless --keys 4 \
      --until 0.5 --quiet --video "$scratch/v.mp4" </dev/null >/dev/null) ||
    fail "the installed vexora did not record a video"
  [ -s "$scratch/v.mp4" ] || fail "no video from the installed module"
  "$prefix/bin/modtool" --version >/dev/null || fail "the installed modtool does not run"
  local page
  if command -v man >/dev/null; then
    page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/vexora.1" 2>/dev/null)
  else
    page=$(cat "$prefix/share/man/man1/vexora.1")
  fi
  for f in headless keys until quiet verbose; do
    grep -q -- "-\?-$f" <<<"$page" || fail "the manual page lacks --$f"
  done
  grep -q '^Exec=vexora$' "$prefix/share/applications/vexora.desktop" ||
    fail "the desktop entry does not start vexora"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/vexora.desktop" ||
      fail "the desktop entry is not valid"
  fi
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
