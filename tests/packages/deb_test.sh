#!/bin/sh
# Usage: deb_test.sh FILE.deb ELF PAGE RUNNER ROOT CONTRACT
#
# A .deb as Debian's policy asks it to be, unpacked: its files where the
# policy puts them, its records, its copyright file and its changelog
# (debian_test.sh runs lintian on the source package's builds). Its
# programs must need the C library alone, carry their version and be of
# the processor of the package's architecture; each is then run in a
# folder that holds an upper-case KIVO.EXE, and the pages must render.
#
# ELF, PAGE and RUNNER are the facts of that processor, as the build hands
# them over from cmake/targets.tsv (see processor in lib.sh). For an
# architecture that the table does not name, RUNNER is the emulator alone,
# and ROOT is a chroot of that architecture (CHROOT.tar.gz), whose C
# library the programs run with, and whose /bin/sh gives the ELF machine.
# If nothing here can run the programs, RUNNER is none, and the test ends
# with status 77, which CTest reports as skipped, after its other checks.
# Otherwise ROOT is -. The programs are those of the contract CONTRACT.
. "$(dirname "$0")/lib.sh"
[ $# -eq 6 ] || fail "usage: deb_test.sh FILE.deb ELF PAGE RUNNER ROOT CONTRACT"
deb=$1 elf=$2 page=$3 runner=$4 root=$5
take_contract "$6"

mkdir "$stage/unpacked"
dpkg-deb -x "$deb" "$stage/unpacked"
# Debian's policy says where each kind of file goes.
holds_exactly unpacked "$(each_tool usr/bin/)
usr/share/doc/kivosnd/README.md.gz
usr/share/doc/kivosnd/changelog.Debian.gz
usr/share/doc/kivosnd/copyright
usr/share/lintian/overrides/kivosnd
$(each_tool usr/share/man/man1/ .1.gz)" "$(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = kivosnd ] || fail "package is not named kivosnd"
# The upstream version, and a Debian revision after it.
deb_version=$(dpkg-deb -f "$deb" Version)
[ "${deb_version%-[0-9]*}" = "$version" ] || fail "package is version $deb_version, not $version-REVISION"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package names no maintainer"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "package is in section $(dpkg-deb -f "$deb" Section)"
# The programs need the C library alone (and perhaps the loader, which
# is ld-linux or ld64), and the package says so.
for program in $(each_tool); do
  needed=$(readelf -d "$stage/unpacked/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
    grep -Ev '^ld(-linux|64)[-.]' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || fail "$program needs $needed"
done
dpkg-deb -f "$deb" Depends | grep -Eqx 'libc6 \(>= [0-9.]+\)' ||
  fail "package depends on '$(dpkg-deb -f "$deb" Depends)'"
doc=$stage/unpacked/usr/share/doc/kivosnd
# Debian's name for the MIT licence of this text is Expat.
grep -qx 'License: Expat' "$doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "the copyright file is not in Debian's machine-readable format"
sed -n '/^Permission/,$p' "$source/LICENSE" | sed 's/^/ /; s/^ $/ ./' >"$stage/license"
sed -n '/^ Permission/,$p' "$doc/copyright" | cmp -s - "$stage/license" ||
  fail "the copyright file does not hold the licence's text"
zcat "$doc/changelog.Debian.gz" | head -n 1 | grep -qF "kivosnd ($deb_version) " || fail "no changelog for $deb_version"

if [ "$runner" = none ]; then
  echo "deb_test: $(basename "$deb")'s programs are not run: nothing here runs $(dpkg-deb -f "$deb" Architecture)" >&2
  exit 77
fi
if [ "$root" != - ]; then
  # The chroot's C library and loader, and its shell, whose ELF machine is
  # that of its processor. /lib is a link into /usr/lib.
  mkdir "$stage/root"
  # tar fails on a pattern that the chroot does not hold, such as a loader
  # that lies elsewhere on this processor, so the files are checked after.
  tar -xzf "$root" -C "$stage/root" --wildcards ./lib ./usr/bin/dash './usr/lib/ld-*' \
    './usr/lib/*-linux-gnu/ld-*' './usr/lib/*-linux-gnu/libc.so*' 2>/dev/null || true
  [ -f "$stage/root/usr/bin/dash" ] && ls "$stage"/root/usr/lib/*-linux-gnu/libc.so.6 >/dev/null 2>&1 ||
    fail "$root holds no /usr/bin/dash or C library"
  elf=$(elf_machine "$stage/root/usr/bin/dash")
  runner="$runner -L $stage/root"
fi
processor "$elf" "$page" "$runner"
runs "$stage/unpacked/usr/bin" "$stage/unpacked/usr/share/man/man1"
