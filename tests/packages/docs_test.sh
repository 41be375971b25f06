#!/bin/sh
# Usage: docs_test.sh RELEASE TOOL...
#
# The documents against what they speak of. The Debian packaging's
# changelog begins with this version, dated as the release. The README's
# batch example is the one that the packages carry. The README's download
# table, rendered as GitHub renders it, is one table whose rows name the
# files of a release, one each: the files that RELEASE/SHA256SUMS lists if
# RELEASE is a release's folder, or else those that the file RELEASE
# lists, one a line, with <version> for the version, as the build wrote
# it from cmake/targets.tsv. Each document for readers that name each
# program names each of TOOL..., and its output; each TOOL is
# NAME:OUTPUT:OFFSET:LENGTH:GAME.
. "$(dirname "$0")/lib.sh"
[ $# -ge 2 ] || fail "usage: docs_test.sh RELEASE TOOL..."
release=$1
shift
take_tools "$@"

# The Debian packaging's newest entry is of this version. Its first
# revision's entry is of the release date, and no later one is older.
changelog=$source/packaging/debian/changelog
head -n 1 "$changelog" | grep -q "^kivosnd ($version-[0-9][^)]*) " ||
  fail "packaging/debian/changelog does not begin with version $version: $(head -n 1 "$changelog")"
released=$(sed -n 's/^set(KIVO_RELEASE_DATE \([0-9-]*\))$/\1/p' "$source/CMakeLists.txt")
first=$(sed -n "/^kivosnd ($version-1) /,/^ -- /s/^ -- .*>  //p" "$changelog")
[ -n "$first" ] || fail "packaging/debian/changelog has no dated entry for $version-1"
[ "$(date -u -d "$first" +%F)" = "$released" ] ||
  fail "packaging/debian/changelog's entry for $version-1 is of $first, not of the release date $released"
newest=$(sed -n '/^ -- /{s/^ -- .*>  //p;q}' "$changelog")
[ "$(date -u -d "$newest" +%s)" -ge "$(date -u -d "$first" +%s)" ] ||
  fail "packaging/debian/changelog's newest entry, of $newest, is older than $version-1's"

# The README's batch example is the one that the packages carry.
sed -n '/^```bat$/,/^```$/p' "$source/README.md" | sed '1d;$d' >"$stage/readme.bat"
[ -s "$stage/readme.bat" ] || fail "README.md shows no batch example"
cmp -s "$source/tools/extract.bat" "$stage/readme.bat" ||
  fail "the batch example in README.md is not tools/extract.bat:
$(diff "$source/tools/extract.bat" "$stage/readme.bat")"

# The download table.
if [ -d "$release" ]; then
  awk '{ print $2 }' "$release/SHA256SUMS" | sed "s/$version/<version>/"
else
  cat "$release"
fi | LC_ALL=C sort >"$stage/release"
[ -s "$stage/release" ] || fail "$release names no file of a release"
cmark-gfm -e table "$source/README.md" >"$stage/readme.html" || fail "cmark-gfm does not render README.md"
sed -n '/^<h2>Get them<\/h2>$/,/^<h2>/p' "$stage/readme.html" >"$stage/get.html"
[ "$(grep -c '^<table>$' "$stage/get.html")" -eq 1 ] ||
  fail "README.md's 'Get them' renders as $(grep -c '^<table>$' "$stage/get.html") tables, not one"
# The second cell of each row.
sed -n '/^<tbody>$/,/^<\/tbody>$/p' "$stage/get.html" |
  awk '/^<tr>$/ { cell = 0 } /^<td>/ && ++cell == 2' |
  sed 's|^<td><code>\(.*\)</code></td>$|\1|; s/&lt;/</g; s/&gt;/>/g' | LC_ALL=C sort >"$stage/rows"
cmp -s "$stage/release" "$stage/rows" || fail "README.md's download table names:
$(cat "$stage/rows")
not the release's files:
$(cat "$stage/release")"

# The documents that name each program, as tools/tools.tsv's comment lists
# them. The FreeDOS record names them as DOS shows them, in upper case.
for tool in $tools; do
  IFS=: read -r name output _offset _length _game <<TOOL
$tool
TOOL
  for document in README.md man/kivosnd.1.in packaging/debian/control web/page.html packaging/kivosnd.lsm; do
    case $document in
      *.lsm) words="$(upper "$name") $(upper "$output")" ;;
      *) words="$name $output" ;;
    esac
    for word in $words; do
      grep -qwF "$word" "$source/$document" || fail "$document does not name $word, of the program $name"
    done
  done
done
