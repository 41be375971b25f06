#!/bin/sh
# Usage: package_test.sh install|deb BUILD_DIR [EMULATOR...]
#
# Puts the build into a staging folder as a user would get it, with
# `cmake --install`, or as the .deb that cpack makes, unpacked with
# dpkg-deb -x; then runs both programs from there (under EMULATOR, for a
# cross build) in a directory holding an upper-case KIVO.EXE, and renders
# both manual pages.
set -eu
mode=$1
build=$2
shift 2
runner="$*"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() {
  echo "package_test: $*" >&2
  exit 1
}

case $mode in
  install)
    cmake --install "$build" --prefix "$stage/usr" >/dev/null
    ;;
  deb)
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$stage/pkg" >/dev/null
    deb=$(echo "$stage"/pkg/*.deb)
    dpkg-deb -x "$deb" "$stage"
    [ "$(dpkg-deb -f "$deb" Package)" = kivosnd ] || fail "package is not named kivosnd"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package names no maintainer"
    if [ -n "$(dpkg-deb -f "$deb" Depends)" ] && grep -q 'KIVO_STATIC:BOOL=ON' "$build/CMakeCache.txt"; then
      fail "a static build depends on $(dpkg-deb -f "$deb" Depends)"
    fi
    # A cross build must not be labelled with the architecture of the host.
    arch=$(dpkg-deb -f "$deb" Architecture)
    case $arch:$(file -b "$stage/usr/bin/kivosnd") in
      amd64:*x86-64* | arm64:*aarch64*) ;;
      *) fail "an $arch package holds $(file -b "$stage/usr/bin/kivosnd")" ;;
    esac
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac

bin=$stage/usr/bin
man1=$stage/usr/share/man/man1
mkdir "$stage/game"
cd "$stage/game"
head -c 200000 /dev/urandom >KIVO.EXE
for run in "kivosnd sounds.kvo 115936 4756 SOUNDS.KVO" "kivo2snd sounds.kv2 154048 6248 SOUNDS.KV2"; do
  set -- $run
  status=0
  $runner "$bin/$1" >out 2>err || status=$?
  [ "$status" -eq 1 ] || fail "$1 exited with $status"
  printf '%s written...\nDone.\n' "$5" | cmp -s - out || fail "$1 printed $(cat out)"
  [ ! -s err ] || fail "$1 complained: $(cat err)"
  tail -c +$(($3 + 1)) KIVO.EXE | head -c "$4" | cmp -s - "$2" || fail "$1 wrote the wrong bytes"
done

for page in kivosnd kivo2snd; do
  file=$(echo "$man1/$page".1*)
  [ -f "$file" ] || fail "no manual page for $page"
  MANWIDTH=80 man -l "$file" 2>"$stage/man.err" | grep -q '^NAME' || fail "$page.1 does not render"
  [ ! -s "$stage/man.err" ] || fail "man warns on $page.1: $(cat "$stage/man.err")"
  zcat -f "$file" | groff -man -ww -z 2>"$stage/groff.err"
  [ ! -s "$stage/groff.err" ] || fail "groff warns on $page.1: $(cat "$stage/groff.err")"
done
