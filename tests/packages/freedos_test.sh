#!/bin/sh
# Usage: freedos_test.sh BUILD_DIR|KIVOSND.zip TOOL...
#
# The FreeDOS package, made by cpack from BUILD_DIR or given, as FreeDOS's
# rules ask: its record in APPINFO, the programs in BIN, the documents in
# DOC and the sources in SOURCE, every name an 8.3 name in upper case,
# every file compressed with deflate. The texts must have CR LF line ends,
# README.TXT must be the plain text page that TYPE and EDIT show as it is,
# the record must be in the LSM form, each program must carry its version,
# and the sources must build the programs again. The programs are TOOL...,
# each NAME:OUTPUT:OFFSET:LENGTH:GAME.
. "$(dirname "$0")/lib.sh"
[ $# -ge 2 ] || fail "usage: freedos_test.sh BUILD_DIR|KIVOSND.zip TOOL..."
zip=$(package "$1" ZIP zip)
shift
take_tools "$@"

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
text_page "$folder/DOC/KIVOSND/README.TXT" dos
# The package's record, in FreeDOS's LSM form.
lsm=$folder/APPINFO/KIVOSND.LSM
[ "$(head -n 1 "$lsm")" = "$(printf 'Begin3\r')" ] && [ "$(tail -n 1 "$lsm")" = "$(printf 'End\r')" ] ||
  fail "KIVOSND.LSM does not run from Begin3 to End"
for field in Title Version Entered-date Description Keywords Author Maintained-by Platforms Copying-policy; do
  grep -Eq "^$field: +[^ ]" "$lsm" || fail "KIVOSND.LSM has no $field"
done
for value in "Version: +$version" "Platforms: +DOS" "Copying-policy: +MIT"; do
  grep -Eq "^$value$(printf '\r')\$" "$lsm" || fail "KIVOSND.LSM does not say '$value'"
done
for program in $(each_tool); do
  carries_version "$folder/BIN/$(upper "$program").COM" "$program"
done
# The sources that the programs were built from, which build them again.
unzip -Z1 "$folder/SOURCE/KIVOSND/SOURCES.ZIP" >"$stage/sources"
for file in LICENSE CMakeLists.txt extraction/extract.cpp dos/start.S $(each_tool tools/ .cpp); do
  grep -qx "$file" "$stage/sources" || fail "SOURCES.ZIP holds no $file"
done
