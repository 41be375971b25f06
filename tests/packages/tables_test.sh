#!/bin/sh
# Usage: tables_test.sh
#
# The tables' one reader, cmake/table.cmake, in a copy of the tree. A
# column that nobody uses, put in the middle of each table, changes
# nothing: the reader gives every other column as before, configuring
# still works, CMakePresets.json still matches its tables, and the checks
# that read a table, or the facts that the build takes from one, pass in
# the copy: the package tests of its build, the upstream one included. A
# row with a field too few, and a column that the table lacks, fail with
# what is wrong.
. "$(dirname "$0")/lib.sh"
copy=$stage/tree
mkdir "$copy"
(cd "$source" && tar --exclude=./build --exclude=./tests/web/node_modules --exclude=./.git -cf - .) |
  tar -xf - -C "$copy"

# TABLE: prints every column of TABLE in the copy, as the reader gives it.
columns() {
  sed -n '/^[^#]/{p;q}' "$copy/$1"
}
read_all() {
  cmake -P "$copy/cmake/table.cmake" "$copy/$1" $(columns "$1")
}

tables="tools/tools.tsv cmake/targets.tsv cmake/windows.tsv cmake/debian.tsv"
for table in $tables; do
  read_all "$table" >"$stage/before" || fail "the reader cannot read $table"
  [ -s "$stage/before" ] || fail "the reader gives no row of $table"
  wanted=$(columns "$table")
  # The header and each row get one more field, after their second.
  awk '/^#/ || !NF { print; next }
       { $2 = $2 (header ? " x" : " unused"); header = 1; print }' "$copy/$table" >"$stage/table"
  cp "$stage/table" "$copy/$table"
  cmake -P "$copy/cmake/table.cmake" "$copy/$table" $wanted >"$stage/after" ||
    fail "the reader cannot read $table with a column added"
  cmp -s "$stage/before" "$stage/after" || fail "a column added to $table changes what the reader gives:
$(diff "$stage/before" "$stage/after")"
done
cmake -S "$copy" -B "$stage/build" -DBUILD_TESTING=ON -DKIVO_DOCS_TESTS=ON >"$stage/configure.log" 2>&1 ||
  fail "configuring fails with a column added to each table:
$(cat "$stage/configure.log")"
python3 "$copy/cmake/presets" --check || fail "a column added to each table changes CMakePresets.json"
# The package tests need the programs alone.
cmake --build "$stage/build" --target $(cmake -P "$copy/cmake/table.cmake" "$copy/tools/tools.tsv" name) \
  >"$stage/build.log" 2>&1 || fail "the build fails with a column added to each table:
$(tail -n 20 "$stage/build.log")"
(cd "$stage/build" && ctest -R '^package\.' -E '^package\.tables$' --output-on-failure) >"$stage/test.log" 2>&1 ||
  fail "with a column added to each table, the package tests fail:
$(cat "$stage/test.log")"
grep -q 'package\.upstream .* Passed' "$stage/test.log" || fail "the upstream check did not run: $(cat "$stage/test.log")"

# A row that lacks a field, and a column that is not there.
printf 'name output\nkivosnd\n' >"$stage/short.tsv"
! cmake -P "$copy/cmake/table.cmake" "$stage/short.tsv" name >/dev/null 2>"$stage/err" ||
  fail "the reader took a row with a field too few"
tr -s "\n " "  " <"$stage/err" | grep -q "has 1 fields, not one for each of its 2 columns" || fail "the reader said: $(cat "$stage/err")"
! cmake -P "$copy/cmake/table.cmake" "$copy/tools/tools.tsv" name nothing >/dev/null 2>"$stage/err" ||
  fail "the reader gave a column that the table lacks"
tr -s "\n " "  " <"$stage/err" | grep -q "has no column 'nothing'" || fail "the reader said: $(cat "$stage/err")"
