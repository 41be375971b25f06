#!/bin/sh
# Usage: fault_test.sh PATCH WORKFLOW CASE
#
# Proves a check by the fault that it catches. The change PATCH.patch,
# beside this script, is applied to a copy of the tree, alone. The copy is
# then configured and built by the preset WORKFLOW, and its case CASE run.
# The case must fail, and say what the line 'Says: ' of the patch's
# preamble says, so that it fails for the fault and not for another
# reason. A change that no longer applies fails this test too, and so do
# a CASE that the copy does not have and a case that passes. If CASE is
# `configure`, the check is configuring itself, which must fail so.
set -eu
[ $# -eq 3 ] || { echo "usage: fault_test.sh PATCH WORKFLOW CASE" >&2; exit 1; }
fault=$1 workflow=$2 case=$3
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
# The copy's programs may be run as another user (see tests/as-nobody),
# who must be able to read it.
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "fault_test: $fault: $*" >&2
  exit 1
}

patch=$here/$fault.patch
[ -f "$patch" ] || fail "there is no $patch"
says=$(sed -n 's/^Says: //p' "$patch")
[ -n "$says" ] || fail "$fault.patch has no line 'Says: ' before its change"

copy=$work/tree
mkdir "$copy"
(cd "$source" && tar --exclude=./build --exclude=./tests/web/node_modules --exclude=./.git -cf - .) |
  tar -xf - -C "$copy"
# tar gives the copy the mode of the checkout, which may be closed.
chmod 755 "$copy"
# The browser test's tools, which npm installed, are shared.
[ ! -d "$source/tests/web/node_modules" ] || ln -s "$source/tests/web/node_modules" "$copy/tests/web/node_modules"
(cd "$copy" && patch -p1 --forward --batch --quiet) <"$patch" >"$work/patch.log" 2>&1 ||
  fail "the change no longer applies: $(cat "$work/patch.log")"
# The copy of a checkout is a checkout too, with the fault committed, so
# that what the build, the release and the checks ask git of it is
# answered as in the checkout.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  { git init -q "$copy" && git -C "$copy" add -A &&
    git -C "$copy" -c user.name=fault_test -c user.email=fault_test@localhost commit -q --no-verify -m "$fault"; } ||
    fail "git cannot make the copy a checkout"
fi

cd "$copy"
if [ "$case" = configure ]; then
  ! cmake --preset "$workflow" >"$work/configure.log" 2>&1 || fail "configuring passed"
  tr -s '\n\t ' '   ' <"$work/configure.log" | grep -qF "$says" ||
    fail "configuring failed, but did not say '$says': $(tail -n 20 "$work/configure.log")"
  exit 0
fi
cmake --preset "$workflow" >"$work/configure.log" 2>&1 || fail "configuring failed: $(tail -n 20 "$work/configure.log")"
cmake --build --preset "$workflow" >"$work/build.log" 2>&1 || fail "the build failed: $(tail -n 20 "$work/build.log")"
# GoogleTest's parameterized cases have their parameter after the name,
# past two spaces.
select="^$case( |\$)"
ctest --preset "$workflow" -N -R "$select" >"$work/list.log" 2>&1 || true
# The list names the case, and the fixtures that it needs.
sed -n 's/^ *Test *#[0-9]*: //p' "$work/list.log" | sed 's/  # .*//' | grep -qxF "$case" ||
  fail "the copy has no case $case: $(cat "$work/list.log")"
if ctest --preset "$workflow" -R "$select" >"$work/test.log" 2>&1; then
  fail "$case passed: $(tail -n 20 "$work/test.log")"
fi
tr -s '\n\t ' '   ' <"$work/test.log" | grep -qF "$says" || fail "$case failed, but did not say '$says': $(tail -n 40 "$work/test.log")"
