#!/bin/sh
# Usage: docs_test.sh BUILD_DIR [RELEASE]
#
# The documents against what they speak of: the programs' table and the
# contract of the build BUILD_DIR, the release's files, and the packaging.
# Each failure names the file and the line to change.
#
# The Debian packaging's changelog begins with this version, dated as the
# release. The README's batch example is the one that the packages carry.
# The README's table of downloads, rendered as GitHub renders it, names the
# files that the build listed from cmake/targets.tsv and cmake/windows.tsv
# (BUILD_DIR/tests/packages/release-files), one a row, each in a row that
# names that file's system; with RELEASE, a release's folder, those are
# the files of its SHA256SUMS, and the README's command that checks a
# download must check one. The README's table of the programs, each
# download row that holds the programs, the Debian description, and the
# documents that the build fills in from the table (the FreeDOS record,
# the web page and the manual page) name each program of the contract, and
# no other. The README's lines of a complete run, and its statuses, are the
# contract's. No document for players counts the programs otherwise than
# the table does.
. "$(dirname "$0")/lib.sh"
[ $# -eq 1 ] || [ $# -eq 2 ] || fail "usage: docs_test.sh BUILD_DIR [RELEASE]"
build=$1
release=${2-}
take_contract "$build/contract.txt"
first=${tools%% *}
count=$(echo $tools | wc -w)

# The Debian packaging's newest entry is of this version. Its first
# revision's entry is of the release date, and no later one is older.
changelog=$source/packaging/debian/changelog
head -n 1 "$changelog" | grep -q "^kivosnd ($version-[0-9][^)]*) " ||
  fail "packaging/debian/changelog does not begin with version $version: $(head -n 1 "$changelog")"
released=$(sed -n 's/^set(KIVO_RELEASE_DATE \([0-9-]*\))$/\1/p' "$source/CMakeLists.txt")
first_entry=$(sed -n "/^kivosnd ($version-1) /,/^ -- /s/^ -- .*>  //p" "$changelog")
[ -n "$first_entry" ] || fail "packaging/debian/changelog has no dated entry for $version-1"
[ "$(date -u -d "$first_entry" +%F)" = "$released" ] ||
  fail "packaging/debian/changelog's entry for $version-1 is of $first_entry, not of the release date $released"
newest=$(sed -n '/^ -- /{s/^ -- .*>  //p;q}' "$changelog")
[ "$(date -u -d "$newest" +%s)" -ge "$(date -u -d "$first_entry" +%s)" ] ||
  fail "packaging/debian/changelog's newest entry, of $newest, is older than $version-1's"

# The README's batch example is the one that the packages carry.
sed -n '/^```bat$/,/^```$/p' "$source/README.md" | sed '1d;$d' >"$stage/readme.bat"
[ -s "$stage/readme.bat" ] || fail "README.md shows no batch example"
cmp -s "$source/tools/extract.bat" "$stage/readme.bat" ||
  fail "the batch example in README.md ($(where README.md '```bat')) is not tools/extract.bat:
$(diff "$source/tools/extract.bat" "$stage/readme.bat")"

# The README, rendered as GitHub renders it, with the line of the source
# that each block and each row of a table begins on.
cmark-gfm --sourcepos -e table "$source/README.md" >"$stage/readme.html" || fail "cmark-gfm does not render README.md"
# Prints the rows of each table in the HTML on standard input, one a line:
# the README's line, then each cell, parted by tabs, as plain text but for
# <code>, which stays.
rows() {
  awk '/^<tr / { row = $0; sub(/^<tr data-sourcepos="/, "", row); sub(/:.*/, "", row) }
       /^<t[dh][ >]/ { cell = $0; sub(/^<t[dh][^>]*>/, "", cell); sub(/<\/t[dh]>$/, "", cell); row = row "\t" cell }
       /^<\/tr>$/ { print row }' |
    sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/\&/g'
}
# SECTION: prints the README's HTML from SECTION's heading to the next.
readme_section() {
  awk -v heading="$1" '/^<h2/ { inside = index($0, ">" heading "</h2>") > 0; next } inside' "$stage/readme.html"
}
# LINE: the README's line, as FILE:LINE for a message.
at() {
  echo "README.md:$1"
}

# The table of the programs, before 'Get them': a row for each, with its
# name, its game and its output, and no other.
awk '/<h2/ { exit } { print }' "$stage/readme.html" | sed -n '/^<tbody>$/,/^<\/tbody>$/p' | rows >"$stage/programs"
[ -s "$stage/programs" ] || fail "README.md has no table of the programs before 'Get them'"
for tool in $tools; do
  read_tool "$tool"
  row=$(printf '<code>%s</code>\tthe %s game\t<code>%s</code>' "$tool_name" "$tool_game" "$tool_output")
  grep -qF "$(printf '\t%s' "$row")" "$stage/programs" || fail "README.md's table of the programs" \
    "($(at "$(head -n 1 "$stage/programs" | cut -f1)")) has no row '$row' for $tool"
done
while IFS="$(printf '\t')" read -r line name rest; do
  named=$(echo "$name" | sed 's|</*code>||g')
  echo " $tools " | grep -qF " $named " ||
    fail "$(at "$line"): README.md's table of the programs names $named, which tools/tools.tsv has no row for"
done <"$stage/programs"

# The table of downloads: one table, whose rows name the files of a
# release, each in its second cell, one a row, but that one file may serve
# two rows' systems, as the 32-bit Windows .zip serves Windows on ARM.
if [ -n "$release" ]; then
  awk '{ print $2 }' "$release/SHA256SUMS" | sed "s/$version/<version>/" | LC_ALL=C sort >"$stage/release"
  cut -f1 "$build/tests/packages/release-files" | LC_ALL=C sort | cmp -s - "$stage/release" ||
    fail "the release's SHA256SUMS lists:
$(cat "$stage/release")
not the files that the build knows of:
$(cut -f1 "$build/tests/packages/release-files")"
fi
readme_section "Get them" >"$stage/get.html"
[ "$(grep -c '^<table' "$stage/get.html")" -eq 1 ] ||
  fail "README.md's 'Get them' renders as $(grep -c '^<table' "$stage/get.html") tables, not one"
sed -n '/^<tbody>$/,/^<\/tbody>$/p' "$stage/get.html" | rows >"$stage/downloads"
cut -f3 "$stage/downloads" | sed 's|^<code>\(.*\)</code>$|\1|' | LC_ALL=C sort -u >"$stage/rows"
cut -f1 "$build/tests/packages/release-files" | LC_ALL=C sort | cmp -s - "$stage/rows" ||
  fail "README.md's table of downloads ($(at "$(head -n 1 "$stage/downloads" | cut -f1)")) names:
$(cat "$stage/rows")
not the release's files:
$(cut -f1 "$build/tests/packages/release-files")"
# Each row names the file of its own system.
tab=$(printf '\t')
while IFS=$tab read -r line system file contents; do
  file=$(echo "$file" | sed 's|^<code>\(.*\)</code>$|\1|')
  systems=$(awk -F'\t' -v file="$file" '$1 == file { print $2 }' "$build/tests/packages/release-files")
  [ "$systems" != - ] || continue
  said_one=
  for one in $(echo "$systems" | tr , ' '); do
    case $system in
      *"$(echo "$one" | tr _ ' ')"*) said_one=yes ;;
    esac
  done
  [ -n "$said_one" ] || fail "$(at "$line"): the download for '$system' is $file, which is for" \
    "$(echo "$systems" | tr _, ' /')"
done <"$stage/downloads"
# Each system of a file has its row.
while IFS=$tab read -r file systems; do
  [ "$systems" != - ] || continue
  for system in $(echo "$systems" | tr , ' '); do
    words=$(echo "$system" | tr _ ' ')
    awk -F'\t' -v file="<code>$file</code>" '$3 == file' "$stage/downloads" | cut -f2 | grep -qF "$words" ||
      fail "README.md's table of downloads ($(at "$(head -n 1 "$stage/downloads" | cut -f1)")) has no row for" \
        "'$words' that names $file"
  done
done <"$build/tests/packages/release-files"
# Each row of the table of downloads that holds a program's file
# (kivosnd.exe, BIN\KIVOSND.COM, /usr/bin/kivosnd) holds each program's,
# and no other: the Windows, DOS and Debian rows at least.
held=0
while IFS=$tab read -r line system file contents; do
  # The programs whose files the row names, one a line.
  echo "$contents" | grep -o '<code>[^<]*</code>' | sed 's|</*code>||g' | tr A-Z a-z |
    sed -n -E 's#^/usr/bin/##p; s/^(.*\\)?([^\\]*)\.(exe|com)$/\2/p' | LC_ALL=C sort -u >"$stage/named"
  [ -s "$stage/named" ] || continue
  held=$((held + 1))
  each_tool | LC_ALL=C sort | comm -23 - "$stage/named" >"$stage/lost"
  [ ! -s "$stage/lost" ] || fail "$(at "$line"): README.md's download row '$contents' does not name $(cat "$stage/lost")"
  each_tool | LC_ALL=C sort | comm -13 - "$stage/named" >"$stage/unknown"
  [ ! -s "$stage/unknown" ] || fail "$(at "$line"): README.md's download row '$contents' names" \
    "$(cat "$stage/unknown"), which tools/tools.tsv has no row for"
done <"$stage/downloads"
[ "$held" -ge 3 ] || fail "README.md's table of downloads names the programs' files in $held rows, not 3 or more"

# The README's command that checks a download, run as written in a folder
# that holds a release's SHA256SUMS and one file of the release, as a
# player who got one file has: it must pass, and fail once the file is
# damaged.
if [ -n "$release" ]; then
  check=$(sed -n 's/.*(`\(sha256sum [^`]*\)`).*/\1/p' "$source/README.md")
  [ -n "$check" ] || fail "README.md gives no command that checks a download"
  got=$(awk 'NR == 1 { print $2 }' "$release/SHA256SUMS")
  mkdir "$stage/check"
  cp "$release/SHA256SUMS" "$release/$got" "$stage/check/"
  (cd "$stage/check" && sh -c "$check") >"$stage/check.out" 2>&1 ||
    fail "README.md's '$check' fails beside $got ($(where README.md "$check")): $(cat "$stage/check.out")"
  [ "$(cat "$stage/check.out")" = "$got: OK" ] || fail "README.md's '$check' says: $(cat "$stage/check.out")"
  printf 'x' >>"$stage/check/$got"
  ! (cd "$stage/check" && sh -c "$check") >"$stage/check.out" 2>&1 ||
    fail "README.md's '$check' passes a damaged $got ($(where README.md "$check"))"
fi

# The README's complete run, in 'Run them': a block of the first program's
# lines, then what each other program prints otherwise, as
# "`kivo2snd` prints `SOUNDS.KV2 written...`", and nothing that it does not.
readme_section "Run them" >"$stage/run.html"
block=$(grep -m 1 '^<pre' "$stage/run.html" | sed 's/^<pre data-sourcepos="\([0-9]*\):.*/\1/')
[ -n "$block" ] || fail "README.md's 'Run them' shows no complete run"
awk '/^<pre/ && !done { sub(/^<pre[^>]*><code>/, ""); inside = 1 }
     inside && /<\/code><\/pre>$/ { sub(/<\/code><\/pre>$/, ""); if ($0 != "") print; inside = 0; done = 1 }
     inside { print }' "$stage/run.html" | sed 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' >"$stage/run"
said "$first" complete >"$stage/complete"
cmp -s "$stage/complete" "$stage/run" || fail "$(at "$block"): README.md shows a complete run as
$(cat "$stage/run")
not as the contract gives $first's:
$(cat "$stage/complete")"
# The paragraph after the block, as text, with its line, and each program
# and line that it says that program prints.
awk '/^<pre/ { block = 1 } block && /^<p data-sourcepos/ { print; exit }' "$stage/run.html" >"$stage/after"
after=$(sed 's/^<p data-sourcepos="\([0-9]*\):.*/\1/' "$stage/after")
sed 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' "$stage/after" | grep -o '<code>[^<]*</code> prints <code>[^<]*</code>' |
  sed 's|<code>\([^<]*\)</code> prints <code>\([^<]*\)</code>|\1\t\2|' >"$stage/prints"
while IFS=$tab read -r tool line; do
  echo " $tools " | grep -qF " $tool " || fail "$(at "$after"): README.md says what $tool prints, which" \
    "tools/tools.tsv has no row for"
  said "$tool" complete >"$stage/its"
  grep -qxF -- "$line" "$stage/its" || fail "$(at "$after"): README.md says that $tool prints '$line', which the" \
    "contract does not give it: its complete run prints $(paste -sd' ' "$stage/its")"
done <"$stage/prints"
for tool in ${tools#"$first"}; do
  said "$tool" complete | { grep -vxF -f "$stage/complete" || true; } >"$stage/differ"
  while read -r line; do
    grep -qxF "$(printf '%s\t%s' "$tool" "$line")" "$stage/prints" ||
      fail "$(at "$after"): README.md does not say that $tool prints '$line', after the run of $first"
  done <"$stage/differ"
done

# The README's statuses: each status that it names is the contract's, and
# it says which ends a complete run and which a failure.
complete=$(said "$first" status.complete)
failed=$(said "$first" status.failed)
awk -v complete="$complete" -v failed="$failed" '
  { line = tolower($0) }
  match(line, /complete run ends with status [0-9]+/) { said["complete"] = 1; check("complete", complete) }
  match(line, /failure ends with status [0-9]+/) { said["failure"] = 1; check("failure", failed) }
  function check(what, due,    given) {
    given = substr(line, RSTART, RLENGTH)
    sub(/.* /, "", given)
    if (given != due) printf "README.md:%d: README.md says that a %s ends with status %s, where the contract gives %s\n", NR,
                             what == "complete" ? "complete run" : what, given, due
  }
  END {
    if (!said["complete"]) print "README.md does not say \047A complete run ends with status " complete "\047"
    if (!said["failure"]) print "README.md does not say \047a failure ends with status " failed "\047"
  }' "$source/README.md" >"$stage/statuses"
[ ! -s "$stage/statuses" ] || fail "$(head -n 1 "$stage/statuses")"

# No document for players counts the programs, their games or their
# outputs otherwise than the table does: "two tools" only while there are
# two.
(cd "$source" && awk -v count="$count" '
  BEGIN { split("one two three four five six seven eight nine ten", words, " ")
          for (n in words) number[words[n]] = n
          number["both"] = 2 }
  { line = tolower($0) }
  { while (match(line, /(^|[^a-z])(one|two|three|four|five|six|seven|eight|nine|ten|both) (small )?(tools|programs|games|outputs)([^a-z]|$)/)) {
      phrase = substr(line, RSTART, RLENGTH)
      line = substr(line, RSTART + RLENGTH)
      gsub(/^[^a-z]+|[^a-z]+$/, "", phrase)
      word = phrase
      sub(/ .*/, "", word)
      if (number[word] != count) printf "%s:%d says \047%s\047, but tools/tools.tsv has %d programs\n", FILENAME, FNR, phrase, count
    } }' README.md man/kivosnd.1.in packaging/debian/control packaging/kivosnd.lsm web/page.html tools/extract.bat) \
  >"$stage/counts"
[ ! -s "$stage/counts" ] || fail "$(head -n 1 "$stage/counts")"

# The Debian description lists each program, with its game and its output,
# one a line, in the table's order, and no other.
control=packaging/debian/control
sed -n 's/^  \* //p' "$source/$control" >"$stage/listed"
for tool in $tools; do
  read_tool "$tool"
  echo "$tool_name, of the $tool_game game, into $tool_output"
done | sed '$!s/$/;/; $s/$/./' | cmp -s - "$stage/listed" || fail "$(where "$control" "Description:"): the Debian" \
  "description lists
$(cat "$stage/listed")
not each program, as '  * NAME, of the GAME game, into OUTPUT;' with a full stop after the last"

# The documents that the build fills in from the table. The FreeDOS
# record's summary lists each program as DOS names it, and no other.
tr -d '\r' <"$build/packaging/KIVOSND.LSM" | sed -n 's/^ *\([A-Z0-9_-]*\), of the \([a-z]*\) game, into \([A-Z0-9._-]*\)[;.]$/\1 \2 \3/p' \
  >"$stage/lsm"
for tool in $tools; do
  read_tool "$tool"
  echo "$(upper "$tool_name") $tool_game $(upper "$tool_output")"
done | cmp -s - "$stage/lsm" || fail "the FreeDOS record ($(where packaging/kivosnd.lsm "Summary:")) lists
$(cat "$stage/lsm")
not each program"
# The web page's opening words name each program and each output, and its
# menu offers each program, by its game and its output, and no other.
page=$build/page.html
sed -n '/^<p>This page/,/<\/p>/p' "$page" | grep -o '<code>[^<]*</code>' | sed 's|</*code>||g' >"$stage/words"
for tool in $tools; do
  read_tool "$tool"
  for word in "$tool_name" "$tool_output"; do
    grep -qxF "$word" "$stage/words" || fail "the web page's opening words ($(where web/page.html "<p>This page")) do not" \
      "name $word, of $tool_name"
  done
done
sed -n 's|^ *<option value="\([^"]*\)">\(.*\)</option>$|\1\t\2|p' "$page" >"$stage/menu"
[ "$(cut -f1 "$stage/menu" | tr '\n' ' ')" = "$tools" ] ||
  fail "the web page's menu ($(where web/page.cmake "<option")) offers $(cut -f1 "$stage/menu" | tr '\n' ' '), not $tools"
while IFS=$tab read -r tool label; do
  read_tool "$tool"
  echo "$label" | grep -qiF "$tool_game game" && echo "$label" | grep -qF "$tool_output" ||
    fail "the web page's menu ($(where web/page.cmake "<option")) offers $tool as '$label', not by its game" \
      "($tool_game) and its output ($tool_output)"
done <"$stage/menu"
# The manual page, as a text page reads.
rendered "$build/packaging/kivosnd.1" "$stage/page.txt"
reads_contract "$stage/page.txt" kivosnd.1

# Debian's watch file finds the release's source archive: its pattern, as
# uscan(1) expands @PACKAGE@, @ANY_VERSION@ and @ARCHIVE_EXT@, matches the
# archive's name whole, and gives its version.
archive=$(head -n 1 "$build/tests/packages/release-files" | cut -f1 | sed "s/<version>/$version/")
package=$(sed -n 's/^Source: //p' "$source/$control")
python3 - "$source/packaging/debian/watch" "$package" "$archive" "$version" >"$stage/watch" <<'PY' ||
import re, sys
watch, package, archive, version = sys.argv[1:]
fields = {}
for line in open(watch):
    if line.startswith("#") or ":" not in line:
        continue
    key, value = line.split(":", 1)
    fields[key.strip().lower().replace("-", "")] = value.strip()
pattern = fields.get("matchingpattern", "")
for name, regex in (("@PACKAGE@", re.escape(package)), ("@ANY_VERSION@", r"[-_]?[Vv]?(\d[\-+\.:\~\da-zA-Z]*)"),
                    ("@ARCHIVE_EXT@", r"(?i)(?:\.(?:tar\.xz|tar\.bz2|tar\.gz|tar\.zstd?|zip|tgz|tbz|txz))")):
    pattern = pattern.replace(name, regex)
# A global flag such as (?i) must lead the pattern in Python.
flags = "".join(sorted(set(re.findall(r"\(\?([a-z]+)\)", pattern))))
pattern = re.sub(r"\(\?[a-z]+\)", "", pattern)
found = re.fullmatch(f"(?{flags}){pattern}" if flags else pattern, archive)
if fields.get("version") != "5" or not fields.get("source", "").startswith("https://"):
    print("it is not of version 5, with an https Source")
    sys.exit(1)
if not found or found.group(1) != version:
    print(f"its Matching-Pattern '{fields.get('matchingpattern')}' does not find {archive}, the release's source "
          f"archive, as version {version}")
    sys.exit(1)
PY
  fail "$(where packaging/debian/watch Matching-Pattern): Debian's watch file will never see a release:" \
    "$(cat "$stage/watch")"
