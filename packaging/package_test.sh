#!/bin/sh
# Usage: package_test.sh install|deb|zip BUILD_DIR [EMULATOR...]
#
# Puts the build into a staging folder as a user would get it: with
# `cmake --install`, as the .deb that cpack makes, unpacked with dpkg-deb -x
# and judged by lintian, or as the Windows .zip. Checks that each holds what
# its platform asks of it, the licence among it; for Linux, runs both
# programs from there (under EMULATOR, for a cross build) in a directory
# holding an upper-case KIVO.EXE, and renders both manual pages.
set -eu
mode=$1
build=$2
shift 2
runner="$*"
source=$(cd "$(dirname "$0")/.." && pwd)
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
    lintian --fail-on error,warning "$deb" >"$stage/lintian.out" 2>&1 ||
      fail "lintian rejects $(basename "$deb"):
$(cat "$stage/lintian.out")"
    dpkg-deb -x "$deb" "$stage"
    [ "$(dpkg-deb -f "$deb" Package)" = kivosnd ] || fail "package is not named kivosnd"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package names no maintainer"
    [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "package is in section $(dpkg-deb -f "$deb" Section)"
    # A cross build must not be labelled with the architecture of the host.
    arch=$(dpkg-deb -f "$deb" Architecture)
    case $arch:$(file -b "$stage/usr/bin/kivosnd") in
      amd64:*x86-64* | arm64:*aarch64* | i386:*"Intel 80386"* | armhf:*"ARM, EABI5"*) ;;
      *) fail "an $arch package holds $(file -b "$stage/usr/bin/kivosnd")" ;;
    esac
    # The programs need the C library alone, and the package says so.
    for program in kivosnd kivo2snd; do
      needed=$(readelf -d "$stage/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
        grep -v '^ld-linux' | tr '\n' ' ')
      [ "$needed" = "libc.so.6 " ] || fail "$program needs $needed"
    done
    dpkg-deb -f "$deb" Depends | grep -Eqx 'libc6 \(>= [0-9.]+\)' ||
      fail "package depends on '$(dpkg-deb -f "$deb" Depends)'"
    ;;
  zip)
    cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$stage/pkg" >/dev/null
    zip=$(echo "$stage"/pkg/*.zip)
    folder=$(basename "$zip" .zip)
    unzip -Z1 "$zip" | grep -v '/$' | sort >"$stage/list"
    printf '%s\n' EXTRACT.BAT LICENSE.txt README.txt kivo2snd.exe kivosnd.exe | sed "s|^|$folder/|" |
      cmp -s - "$stage/list" || fail "$(basename "$zip") holds $(cat "$stage/list")"
    unzip -q "$zip" -d "$stage"
    sed 's/$/\r/' "$source/LICENSE" | cmp -s - "$stage/$folder/LICENSE.txt" ||
      fail "LICENSE.txt is not the licence with CR LF line ends"
    # What Windows shows in the properties of each program, and what each
    # imports: nothing newer than the first 64-bit Windows, XP x64, has.
    objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$build/CMakeCache.txt")
    for program in kivosnd kivo2snd; do
      "$objdump" -p "$stage/$folder/$program.exe" |
        awk '/DLL Name:/ { dll = $3; print "dll " dll } dll == "KERNEL32.dll" && /^\t[0-9a-f]+\t/ { print $3 }' |
        sort >"$stage/imports"
      printf '%s\n' DeleteCriticalSection EnterCriticalSection FlushConsoleInputBuffer GetConsoleMode \
        GetConsoleProcessList GetLastError GetStartupInfoA GetStdHandle InitializeCriticalSection \
        LeaveCriticalSection ReadConsoleInputW SetUnhandledExceptionFilter Sleep TlsGetValue \
        VirtualProtect VirtualQuery __C_specific_handler "dll KERNEL32.dll" "dll msvcrt.dll" | sort |
        comm -13 - "$stage/imports" >"$stage/newer"
      [ ! -s "$stage/newer" ] || fail "$program.exe imports $(tr '\n' ' ' <"$stage/newer")"
      strings -e l "$stage/$folder/$program.exe" >"$stage/strings"
      for value in FileDescription "$(grep '^Copyright ' "$source/LICENSE")" ProductVersion 1.0.0; do
        grep -qxF "$value" "$stage/strings" || fail "$program.exe has no '$value' in its version resource"
      done
    done
    exit 0
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac

doc=$stage/usr/share/doc/kivosnd
grep -qx 'License: MIT' "$doc/copyright" || fail "the copyright file names no MIT licence"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "the copyright file is not in Debian's machine-readable format"
sed -n '/^Permission/,$p' "$source/LICENSE" | sed 's/^/ /; s/^ $/ ./' >"$stage/license"
sed -n '/^ Permission/,$p' "$doc/copyright" | cmp -s - "$stage/license" ||
  fail "the copyright file does not hold the licence's text"
zcat "$doc/changelog.gz" | head -n 1 | grep -q '^kivosnd (1\.0\.0) ' || fail "no changelog for 1.0.0"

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
