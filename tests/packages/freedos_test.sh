#!/bin/sh
# Usage: freedos_test.sh BUILD_DIR|KIVOSND.zip SOURCE CONTRACT
#
# The FreeDOS package, made by cpack from BUILD_DIR or given, as FreeDOS's
# rules ask: its record in APPINFO, the programs in BIN, the documents in
# DOC and the sources in SOURCE, every name an 8.3 name in upper case,
# every file compressed with deflate. The texts must have CR LF line ends,
# README.TXT must be the plain text page that TYPE and EDIT show as it is,
# the record must be in the LSM form and name each program, each program
# must carry its version, and the sources must hold those that the
# programs are built from. If SOURCE is a release's source archive
# (kivosnd-VERSION.tar.gz), the sources must be exactly its files; if it
# is -, those of the archive that git makes of the checkout, if there is
# one. The programs are those of the contract CONTRACT.
. "$(dirname "$0")/lib.sh"
[ $# -eq 3 ] || fail "usage: freedos_test.sh BUILD_DIR|KIVOSND.zip SOURCE CONTRACT"
zip=$(package "$1" ZIP zip)
release_source=$2
take_contract "$3"

[ "$(basename "$zip")" = KIVOSND.zip ] || fail "the FreeDOS package is $(basename "$zip"), not KIVOSND.zip"
mkdir "$stage/unpacked"
unzip -q "$zip" -d "$stage/unpacked"
holds_exactly unpacked "APPINFO/KIVOSND.LSM
DOC/KIVOSND/EXTRACT.BAT
DOC/KIVOSND/LICENSE.TXT
DOC/KIVOSND/README.TXT
SOURCE/KIVOSND/SOURCES.ZIP
$(each_tool BIN/ .COM | tr a-z A-Z)" "$(basename "$zip")"
# Every name in it is a DOS name: 8.3, in upper case.
unzip -Z1 "$zip" | tr / '\n' | grep . | LC_ALL=C grep -Evx '[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?' \
  >"$stage/names" || true
[ ! -s "$stage/names" ] || fail "the FreeDOS package has names that are not 8.3: $(cat "$stage/names")"
# FreeDOS's own unzip is Info-ZIP's, which reads deflate and nothing newer.
unzip -tq "$zip" >/dev/null || fail "unzip finds the FreeDOS package damaged"
unzip -Z "$zip" | awk '/^-/ && $6 !~ /^def/ { print $NF }' >"$stage/stored"
[ ! -s "$stage/stored" ] || fail "the FreeDOS package holds files not compressed with deflate: $(cat "$stage/stored")"
folder=$stage/unpacked
for text in APPINFO/KIVOSND.LSM DOC/KIVOSND/EXTRACT.BAT DOC/KIVOSND/LICENSE.TXT; do
  crlf_text "$folder/$text"
done
sed 's/$/\r/' "$source/LICENSE" | cmp -s - "$folder/DOC/KIVOSND/LICENSE.TXT" ||
  fail "LICENSE.TXT is not the licence with CR LF line ends"
sed 's/$/\r/' "$source/tools/extract.bat" | cmp -s - "$folder/DOC/KIVOSND/EXTRACT.BAT" ||
  fail "EXTRACT.BAT is not tools/extract.bat with CR LF line ends"
text_page "$folder/DOC/KIVOSND/README.TXT" $(each_tool "" .COM | tr a-z A-Z | sed "s|^|$folder/BIN/|")
# The package's record, in FreeDOS's LSM form.
lsm=$folder/APPINFO/KIVOSND.LSM
[ "$(head -n 1 "$lsm")" = "$(printf 'Begin3\r')" ] && [ "$(tail -n 1 "$lsm")" = "$(printf 'End\r')" ] ||
  fail "KIVOSND.LSM does not run from Begin3 to End"
tr -d '\r' <"$lsm" | sed '1d;$d' >"$stage/record"
# Each line is a field, "Name: value", or the value's next line, indented.
! LC_ALL=C grep -Ev '^([A-Z][A-Za-z-]*: +[^ ].*|[ \t]+[^ ].*)$' "$stage/record" >"$stage/odd" ||
  fail "KIVOSND.LSM has lines that are neither a field nor a field's next line: $(cat "$stage/odd")"
! tr -d '\r\n' <"$lsm" | LC_ALL=C grep -q '[^ -~]' || fail "KIVOSND.LSM holds other characters than ASCII's"
[ "$(tr -d '\r' <"$lsm" | wc -L)" -le 79 ] || fail "KIVOSND.LSM has lines of more than 79 columns"
for field in Title Version Entered-date Description Keywords Author Maintained-by Platforms Copying-policy; do
  [ "$(grep -c "^$field: " "$stage/record")" -eq 1 ] || fail "KIVOSND.LSM does not have one $field"
done
# The date of the release, written as the rules write a date: YYYY-MM-DD.
released=$(sed -n 's/^set(KIVO_RELEASE_DATE \([0-9-]*\))$/\1/p' "$source/CMakeLists.txt")
for value in "Title: +kivosnd" "Version: +$version" "Entered-date: +$released" "Platforms: +DOS" \
  "Copying-policy: +MIT"; do
  grep -Eqx "$value" "$stage/record" || fail "KIVOSND.LSM does not say '$value'"
done
echo "$released" | grep -Eqx '[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])' ||
  fail "the release date $released is not a date YYYY-MM-DD"
# Keywords are words, parted by commas.
grep -Eqx 'Keywords: +[a-z0-9 -]+(, [a-z0-9 -]+)*' "$stage/record" || fail "KIVOSND.LSM's keywords are not a list"
for program in $(each_tool); do
  carries_version "$folder/BIN/$(upper "$program").COM" "$program"
done
# The sources that the programs were built from, which build them again.
unzip -Z1 "$folder/SOURCE/KIVOSND/SOURCES.ZIP" >"$stage/sources"
for file in LICENSE CMakeLists.txt extraction/extract.cpp dos/start.S $(each_tool tools/ .cpp); do
  grep -qx "$file" "$stage/sources" || fail "SOURCES.ZIP holds no $file"
done
# A FreeDOS user gets the release's source, and nothing that the release
# leaves out of it, such as the tests' MS-DOS floppy. Without a release,
# that is the source archive that git makes of the checkout's files as
# they stand (its index), which leaves out what .gitattributes says.
if [ "$release_source" != - ]; then
  tar -tzf "$release_source" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort >"$stage/released"
  against=$(basename "$release_source")
elif git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  tree=$(git -C "$source" write-tree) || fail "git cannot write the checkout's index as a tree"
  git -C "$source" archive --format=tar "$tree" | tar -tf - | grep -v '/$' | LC_ALL=C sort >"$stage/released"
  against="git archive of the checkout"
fi
if [ -n "${against-}" ]; then
  LC_ALL=C sort "$stage/sources" | cmp -s - "$stage/released" || fail "SOURCES.ZIP does not hold the files of $against:
$(LC_ALL=C sort "$stage/sources" | diff - "$stage/released")"
fi
