#!/bin/sh
# Usage: archive_test.sh FILE.tar.gz ELF PAGE RUNNER LIMIT CONTRACT
#
# A release's archive of static Linux programs: one folder,
# kivosnd-VERSION-ARCHIVE, that holds the programs, the manual page, the
# README and the licence, and nothing else. The programs must be static,
# hold at most LIMIT bytes, carry their version and be of the archive's processor, whose facts
# ELF, PAGE and RUNNER are, as the build hands them over from
# cmake/targets.tsv (see processor in lib.sh). Each is then run in a folder
# that holds an upper-case KIVO.EXE, and the page must render. The programs
# are those of the contract CONTRACT.
. "$(dirname "$0")/lib.sh"
[ $# -eq 6 ] || fail "usage: archive_test.sh FILE.tar.gz ELF PAGE RUNNER LIMIT CONTRACT"
archive=$1
processor "$2" "$3" "$4"
limit=$5
take_contract "$6"

name=$(basename "$archive" .tar.gz)
[ "${name#kivosnd-"$version"-}" != "$name" ] || fail "$name is not kivosnd-$version-ARCHIVE"
mkdir "$stage/unpacked"
tar -xzf "$archive" -C "$stage/unpacked"
holds_exactly unpacked "$name/LICENSE
$name/README.md
$(each_tool "$name/")
$name/kivosnd.1" "$(basename "$archive")"
for program in $(each_tool); do
  static_program "$stage/unpacked/$name/$program" "$limit"
done
cmp -s "$source/LICENSE" "$stage/unpacked/$name/LICENSE" || fail "$name/LICENSE is not the licence"
# One page serves every program.
for page in $(each_tool); do
  [ -e "$stage/unpacked/$name/$page.1" ] || ln -s kivosnd.1 "$stage/unpacked/$name/$page.1"
done
runs "$stage/unpacked/$name" "$stage/unpacked/$name"
