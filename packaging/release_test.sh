#!/bin/sh
# Usage: packaging/release_test.sh
#
# The release must not be made of what is not a commit, and must not leave
# a SHA256SUMS behind a step that failed. Each case runs in a clone of the
# last commit of its own.
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "release_test: $*" >&2
  exit 1
}

git clone -q "$source" "$work/dirty"
echo "# changed" >>"$work/dirty/CMakeLists.txt"
status=0
"$work/dirty/packaging/release" >"$work/dirty.out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a tree with an uncommitted change was released"
grep -q "changes that are not committed" "$work/dirty.out" || fail "the refusal does not say why: $(cat "$work/dirty.out")"
[ ! -e "$work/dirty/build/release" ] || fail "a refused release left build/release"

# A tar that fails after it has begun to write an archive, as on a full
# disk, and reads as ever.
git clone -q "$source" "$work/tar"
mkdir "$work/bin"
printf '#!/bin/sh\ncase " $* " in *" -cf "*) echo partial; exit 2 ;; esac\nexec %s "$@"\n' "$(command -v tar)" >"$work/bin/tar"
chmod +x "$work/bin/tar"
status=0
PATH=$work/bin:$PATH "$work/tar/packaging/release" >"$work/tar.out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the release went on after tar failed"
[ ! -e "$work/tar/build/release" ] || fail "a release whose tar failed left build/release: $(ls "$work/tar/build/release")"
echo "release_test: 2 passed, 0 failed"
