#!/bin/sh
# Usage: docs_test.sh RELEASE TOOL...
#
# The documents against what they speak of. The Debian packaging's
# changelog begins with this version, dated as the release. The README's
# batch example is the one that the packages carry. The README's download
# table, rendered as GitHub renders it, is one table whose rows name the
# files of a release, one a row: the files that RELEASE/SHA256SUMS lists if
# RELEASE is a release's folder, or else those that the file RELEASE
# lists, one a line, with <version> for the version, as the build wrote
# it from cmake/targets.tsv and cmake/windows.tsv. With a release, the README's command that
# checks a download must check one. Each document for readers that name each
# program names each of TOOL..., and its output; each TOOL is named by its
# facts (see take_tools in lib.sh).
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
# The second cell of each row. One file may serve two rows' systems, as
# the 32-bit Windows .zip serves Windows on ARM.
sed -n '/^<tbody>$/,/^<\/tbody>$/p' "$stage/get.html" |
  awk '/^<tr>$/ { cell = 0 } /^<td>/ && ++cell == 2' |
  sed 's|^<td><code>\(.*\)</code></td>$|\1|; s/&lt;/</g; s/&gt;/>/g' | LC_ALL=C sort -u >"$stage/rows"
cmp -s "$stage/release" "$stage/rows" || fail "README.md's download table names:
$(cat "$stage/rows")
not the release's files:
$(cat "$stage/release")"

# The README's command that checks a download, run as written in a folder
# that holds a release's SHA256SUMS and one file of the release, as a
# player who got one file has: it must pass, and fail once the file is
# damaged.
if [ -d "$release" ]; then
  check=$(sed -n 's/.*(`\(sha256sum [^`]*\)`).*/\1/p' "$source/README.md")
  [ -n "$check" ] || fail "README.md gives no command that checks a download"
  got=$(awk 'NR == 1 { print $2 }' "$release/SHA256SUMS")
  mkdir "$stage/check"
  cp "$release/SHA256SUMS" "$release/$got" "$stage/check/"
  (cd "$stage/check" && sh -c "$check") >"$stage/check.out" 2>&1 ||
    fail "README.md's '$check' fails beside $got: $(cat "$stage/check.out")"
  [ "$(cat "$stage/check.out")" = "$got: OK" ] || fail "README.md's '$check' says: $(cat "$stage/check.out")"
  printf 'x' >>"$stage/check/$got"
  ! (cd "$stage/check" && sh -c "$check") >"$stage/check.out" 2>&1 ||
    fail "README.md's '$check' passes a damaged $got"
fi

# The README's rows of each program. The table before 'Get them' has a row
# for each: its name, its game and its output. Each row of the download
# table that holds a program's file (kivosnd.exe, BIN\KIVOSND.COM,
# /usr/bin/kivosnd) holds every program's. A row is one line of its
# cells, parted by tabs.
rows() {
  awk '/^<tr>$/ { row = ""; cells = 0 } /^<t[dh]>/ { sub(/^<t[dh]>/, ""); sub(/<\/t[dh]>$/, "");
       row = row (cells++ ? "\t" : "") $0 } /^<\/tr>$/ { print row }'
}
sed -n '1,/^<h2>Get them<\/h2>$/p' "$stage/readme.html" | sed -n '/^<tbody>$/,/^<\/tbody>$/p' | rows >"$stage/programs"
sed -n '/^<tbody>$/,/^<\/tbody>$/p' "$stage/get.html" | rows | cut -f3 >"$stage/contents"
for tool in $tools; do
  read_tool "$tool"
  row=$(printf '<code>%s</code>\tthe %s game\t<code>%s</code>' "$tool_name" "$tool_game" "$tool_output")
  grep -qxF "$row" "$stage/programs" || fail "README.md's table of the programs has no row '$row':
$(cat "$stage/programs")"
done
held=0
while read -r contents; do
  # The programs whose files the row names, one a line.
  echo "$contents" | grep -o '<code>[^<]*</code>' | sed 's|</*code>||g; s|.*[/\\]||' | tr A-Z a-z |
    sed 's/\.\(exe\|com\)$//' | LC_ALL=C sort -u >"$stage/named"
  each_tool | LC_ALL=C sort | comm -12 - "$stage/named" >"$stage/held"
  [ -s "$stage/held" ] || continue
  held=$((held + 1))
  each_tool | LC_ALL=C sort | comm -23 - "$stage/named" >"$stage/lost"
  [ ! -s "$stage/lost" ] || fail "README.md's download row '$contents' does not name $(cat "$stage/lost")"
done <"$stage/contents"
# The Windows, DOS and Debian rows.
[ "$held" -ge 3 ] || fail "README.md's download table names the programs' files in $held rows, not 3 or more"

# The documents that name each program, as tools/tools.tsv's comment lists
# them. The FreeDOS record names them as DOS shows them, in upper case.
for tool in $tools; do
  read_tool "$tool"
  name=$tool_name output=$tool_output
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
