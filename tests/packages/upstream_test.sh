#!/bin/sh
# Usage: upstream_test.sh
#
# The build as a distribution, or a user without the presets, makes it:
# no preset and no option. It must be optimised, link the programs as the
# system links its own, build neither the tests nor the benchmark, and say
# that the tests are off. Its install into a new prefix must hold the
# programs, their pages, the licence and the README, and nothing of
# Debian's (install_test.sh). The programs are those that its contract
# names. Asked for tests where GoogleTest is missing, configuring must say
# that the tests are off. A program or an output in tools/tools.tsv whose
# name DOS cannot hold (8.3) must fail configuring, and say so.
set -eu
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "upstream_test: $*" >&2
  exit 1
}

build=$work/build
cmake -S "$source" -B "$build" >"$work/configure.log" 2>&1 || fail "configuring failed: $(cat "$work/configure.log")"
grep -q 'The tests are off' "$work/configure.log" || fail "configuring does not say that the tests are off:
$(cat "$work/configure.log")"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" || fail "the build type is not Release"
cmake --build "$build" >"$work/build.log" 2>&1 || fail "the build failed: $(cat "$work/build.log")"
programs=$(awk '!/^#/ && $2 == "name" { print $1 }' "$build/contract.txt")
[ -n "$programs" ] || fail "the build's contract names no program"
for program in $programs; do
  readelf -lW "$build/$program" | grep -q 'program interpreter' || fail "$program is not linked dynamically"
done
[ ! -e "$build/bench" ] || fail "the build built the benchmark"
[ ! -e "$build/tests" ] || fail "the build built the tests"
sh "$source/tests/packages/install_test.sh" "$build"

cmake -S "$source" -B "$work/no-gtest" -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$work/no-gtest.log" 2>&1 || fail "configuring without GoogleTest failed: $(cat "$work/no-gtest.log")"
grep -q 'GoogleTest was not found, so the tests are off' "$work/no-gtest.log" ||
  fail "configuring without GoogleTest does not say that the tests are off:
$(cat "$work/no-gtest.log")"

# WHAT: configuring the tree $work/names must fail, for WHAT's name.
refused() {
  rm -rf "$work/names-build"
  if cmake -S "$work/names" -B "$work/names-build" >"$work/names.log" 2>&1; then
    fail "configuring took $1"
  fi
  grep -q "is not a DOS name" "$work/names.log" || fail "configuring refused $1, but not for its name:
$(cat "$work/names.log")"
}

mkdir "$work/names"
(cd "$source" && tar --exclude=./build --exclude=./tests/web/node_modules --exclude=./.git -cf - .) |
  tar -xf - -C "$work/names"
cp "$source/tools/tools.tsv" "$work/tools.tsv"
# A name that DOS cannot hold, on a program of its own: a row, with its
# fields in the order of the table's columns, and a source file, so that
# its name is the one thing wrong with it. Such a name can be no row's.
while read -r name why; do
  sed -n '/^[^#]/{p;q}' "$work/tools.tsv" |
    awk -v name="$name" '{
      for (i = 1; i <= NF; ++i) {
        field = "x"
        if ($i == "name") field = name
        if ($i == "output") field = "sounds.new"
        if ($i == "offset") field = 0
        if ($i == "length") field = 1
        printf "%s%s", field, i < NF ? " " : "\n"
      }
    }' >"$work/row"
  cat "$work/tools.tsv" "$work/row" >"$work/names/tools/tools.tsv"
  cp "$source/tools/kivosnd.cpp" "$work/names/tools/$name.cpp"
  refused "$name, $why"
  rm "$work/names/tools/$name.cpp"
done <<EOF
kivosound whose name is 9 letters
KIVO3SND in upper case
EOF
# An output that DOS cannot hold, given to the table's first program, so
# that no other row changes.
while read -r output why; do
  awk -v output="$output" '
    /^#/ || !NF { print; next }
    !columns { for (i = 1; i <= NF; ++i) if ($i == "output") column = i; columns = 1; print; next }
    !done { $column = output; done = 1 }
    { print }' "$work/tools.tsv" >"$work/names/tools/tools.tsv"
  refused "the output $output, $why"
done <<EOF
soundsabc.kv3 whose name is 9 letters
sounds.kv33 whose extension is 4 letters
s.k.v with two dots
SOUNDS.KV3 in upper case
EOF
