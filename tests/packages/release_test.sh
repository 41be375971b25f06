#!/bin/sh
# Usage: release_test.sh uncommitted|failing-tar|same-bytes|source
#
# Cases of packaging/release, each in a clone of the last commit of its own:
#   uncommitted  a tree with a change that is not committed is refused, and
#                leaves no build/release;
#   failing-tar  a release whose tar fails leaves no build/release, so no
#                SHA256SUMS stands behind a step that failed;
#   same-bytes   a release made again, in a clone in another folder, in
#                another time zone, under a umask that keeps its files
#                from others, and in another language, gives the same
#                bytes as the release in build/release, and each file
#                there matches its SHA256SUMS. The second release is
#                --untested: its files are the tested ones' if the bytes
#                agree.
#   source       the release's source archive holds the commit's files,
#                but those that .gitattributes leaves out, and nothing
#                else. (debian_test.sh readme runs the README's test
#                command in it, on a fresh machine.)
set -eu
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "release_test: $*" >&2
  exit 1
}

git clone -q "$source" "$work/kivosnd"
clone=$work/kivosnd
case $1 in
  uncommitted)
    echo "# changed" >>"$clone/CMakeLists.txt"
    status=0
    "$clone/packaging/release" >"$work/out" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "a tree with an uncommitted change was released"
    grep -q "changes that are not committed" "$work/out" || fail "the refusal does not say why: $(cat "$work/out")"
    [ ! -e "$clone/build/release" ] || fail "a refused release left build/release"
    ;;
  failing-tar)
    # A tar that fails once it has begun to write an archive, as on a full
    # disk, and reads archives as ever.
    mkdir "$work/bin"
    printf '#!/bin/sh\ncase " $* " in *" -cf "*) echo partial; exit 2 ;; esac\nexec %s "$@"\n' \
      "$(command -v tar)" >"$work/bin/tar"
    chmod +x "$work/bin/tar"
    status=0
    PATH=$work/bin:$PATH "$clone/packaging/release" >"$work/out" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "the release went on after tar failed"
    [ ! -e "$clone/build/release" ] || fail "a release whose tar failed left build/release: $(ls "$clone/build/release")"
    ;;
  same-bytes)
    [ -f "$source/build/release/SHA256SUMS" ] || fail "no release in $source/build/release to compare with"
    (cd "$source/build/release" && sha256sum --quiet -c SHA256SUMS) || fail "build/release does not match its SHA256SUMS"
    # A step that takes the machine's zone, mask or language would give
    # other bytes here: the zone is 14 hours ahead of UTC, the clone and
    # all that the release writes are closed to others, and the language
    # is German.
    rm -rf "$clone"
    (umask 077 && git clone -q "$source" "$clone" &&
      TZ=Pacific/Kiritimati LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$clone/packaging/release" --untested) \
      >"$work/out" 2>&1 || fail "the second release failed: $(cat "$work/out")"
    diff "$source/build/release/SHA256SUMS" "$clone/build/release/SHA256SUMS" >"$work/diff" ||
      fail "a second release of the same commit gives other bytes:
$(cat "$work/diff")"
    ;;
  source)
    version=$(sh "$source/packaging/version")
    archive=$source/build/release/kivosnd-$version.tar.gz
    [ -f "$archive" ] || fail "no source archive $archive"
    mkdir "$work/unpacked"
    tar -xzf "$archive" -C "$work/unpacked"
    tree=$work/unpacked/kivosnd-$version
    (cd "$clone" && git ls-files | git check-attr --stdin export-ignore | sed -n 's/: export-ignore: unspecified$//p') |
      LC_ALL=C sort >"$work/expected"
    (cd "$tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/held"
    diff "$work/expected" "$work/held" >"$work/diff" || fail "the source archive does not hold the commit's files:
$(cat "$work/diff")"
    ;;
  *)
    fail "unknown case $1"
    ;;
esac
