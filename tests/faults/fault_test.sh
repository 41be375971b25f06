#!/bin/sh
# Usage: fault_test.sh copy WORKFLOW DIR
#        fault_test.sh row DIR PATCH CASE
#        fault_test.sh done DIR
#
# Proves a check by the fault that it catches, in a copy of the tree that
# the rows of one workflow share, one at a time:
#   copy  makes DIR a copy of the tree, a git checkout of its own whose
#         first commit is the tree as it is, and configures and builds it
#         with the preset WORKFLOW there;
#   row   puts DIR back to that commit, applies the change PATCH.patch,
#         beside this script, alone, and commits it, so that what the
#         build, the release and the checks ask git is answered as in a
#         checkout; then builds DIR again, which rebuilds only what the
#         change touches, and runs its case CASE. The case must fail, and
#         say what the line 'Says: ' of the patch's preamble says, so that
#         it fails for the fault and not for another reason. A change that
#         no longer applies fails this test too, and so do a CASE that the
#         copy does not have and a case that passes. If CASE is
#         `configure`, the check is configuring itself, which must fail so;
#   done  removes DIR.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "fault_test: $*" >&2
  exit 1
}

# Runs git in the copy, as a user of its own.
copy_git() {
  git -C "$copy" -c user.name=fault_test -c user.email=fault_test@localhost "$@"
}

case ${1-} in
  copy)
    [ $# -eq 3 ] || fail "usage: fault_test.sh copy WORKFLOW DIR"
    workflow=$2 copy=$3
    rm -rf "$copy"
    mkdir -p "$copy"
    (cd "$source" && tar --exclude=./build --exclude=./tests/web/node_modules --exclude=./.git -cf - .) |
      tar -xf - -C "$copy"
    # The copy's programs may be run as another user (see tests/as-nobody),
    # who must be able to read it, though the checkout may be closed.
    chmod 755 "$copy"
    # The browser test's tools, which npm installed, are shared.
    [ ! -d "$source/tests/web/node_modules" ] || ln -s "$source/tests/web/node_modules" "$copy/tests/web/node_modules"
    { git init -q "$copy" && copy_git add -A && copy_git commit -q --no-verify -m base && copy_git tag base; } ||
      fail "git cannot make the copy a checkout"
    echo "$workflow" >"$copy/.git/kivo-workflow"
    (cd "$copy" && cmake --preset "$workflow") >"$work/configure.log" 2>&1 ||
      fail "configuring $workflow failed: $(tail -n 20 "$work/configure.log")"
    (cd "$copy" && cmake --build --preset "$workflow") >"$work/build.log" 2>&1 ||
      fail "building $workflow failed: $(tail -n 20 "$work/build.log")"
    ;;
  row)
    [ $# -eq 4 ] || fail "usage: fault_test.sh row DIR PATCH CASE"
    copy=$2 fault=$3 case=$4
    workflow=$(cat "$copy/.git/kivo-workflow") || fail "$fault: $copy is no copy of the tree"
    patch=$here/$fault.patch
    [ -f "$patch" ] || fail "$fault: there is no $patch"
    says=$(sed -n 's/^Says: //p' "$patch")
    [ -n "$says" ] || fail "$fault: $fault.patch has no line 'Says: ' before its change"
    # The tree as it was, but for the build, which the change rebuilds.
    copy_git reset -q --hard base && copy_git clean -q -f -d || fail "$fault: git cannot put the copy back"
    (cd "$copy" && patch -p1 --forward --batch --quiet) <"$patch" >"$work/patch.log" 2>&1 ||
      fail "$fault: the change no longer applies: $(cat "$work/patch.log")"
    copy_git add -A && copy_git commit -q --no-verify -m "$fault" || fail "$fault: git cannot commit the change"
    cd "$copy"
    if [ "$case" = configure ]; then
      ! cmake --preset "$workflow" >"$work/configure.log" 2>&1 || fail "$fault: configuring passed"
      tr -s '\n\t ' '   ' <"$work/configure.log" | grep -qF "$says" ||
        fail "$fault: configuring failed, but did not say '$says': $(tail -n 20 "$work/configure.log")"
      exit 0
    fi
    # A build keeps the compiler that it first found, so a change to the
    # tables and toolchains of cmake/ is configured afresh, and so is the
    # next row, which must not keep what that change found.
    if grep -q '^+++ b/cmake/' "$patch" || [ -e .git/kivo-fresh ]; then
      touch .git/kivo-fresh
      cmake --preset "$workflow" --fresh >"$work/configure.log" 2>&1 ||
        fail "$fault: configuring failed: $(tail -n 20 "$work/configure.log")"
      grep -q '^+++ b/cmake/' "$patch" || rm .git/kivo-fresh
    fi
    cmake --build --preset "$workflow" >"$work/build.log" 2>&1 ||
      fail "$fault: the build failed: $(tail -n 20 "$work/build.log")"
    # GoogleTest's parameterized cases have their parameter after the name,
    # past two spaces.
    select="^$case( |\$)"
    ctest --preset "$workflow" -N -R "$select" >"$work/list.log" 2>&1 || true
    # The list names the case, and the fixtures that it needs.
    sed -n 's/^ *Test *#[0-9]*: //p' "$work/list.log" | sed 's/  # .*//' | grep -qxF "$case" ||
      fail "$fault: the copy has no case $case: $(cat "$work/list.log")"
    if ctest --preset "$workflow" -R "$select" >"$work/test.log" 2>&1; then
      fail "$fault: $case passed: $(tail -n 20 "$work/test.log")"
    fi
    tr -s '\n\t ' '   ' <"$work/test.log" | grep -qF "$says" ||
      fail "$fault: $case failed, but did not say '$says': $(tail -n 40 "$work/test.log")"
    ;;
  done)
    [ $# -eq 2 ] || fail "usage: fault_test.sh done DIR"
    rm -rf "$2"
    ;;
  *)
    fail "usage: fault_test.sh copy WORKFLOW DIR | row DIR PATCH CASE | done DIR"
    ;;
esac
