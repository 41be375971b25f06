#!/bin/sh
# Usage: debian_test.sh chroot CHROOT.tar.zst
#        debian_test.sh lintian
#        debian_test.sh sbuild CHROOT.tar.zst
#        debian_test.sh build-depends CHROOT.tar.zst
#        debian_test.sh autopkgtest CHROOT.tar.zst
#        debian_test.sh reprotest
#
# Debian's own tools on the Debian source package and the .debs that
# packaging/release left in build/debian:
#   chroot         makes CHROOT.tar.zst, a clean chroot of this machine's
#                  Debian release that holds only build-essential, for the
#                  cases below that build or test in isolation;
#   lintian        lintian, pedantic, reports nothing that the packaging
#                  does not override with its reason;
#   sbuild         the source package builds in that chroot, with nothing
#                  there but its Build-Depends, and runs the suite's cases;
#   build-depends  without libgtest-dev among them, the chroot build fails
#                  rather than passing with no tests;
#   autopkgtest    the packaging's tests pass against the .deb, installed
#                  in a testbed of its own made from that chroot;
#   reprotest      two builds, varied in every way that works as root in a
#                  container, give the same .debs.
# Each case works in a folder of its own. sbuild and autopkgtest need a
# subordinate id range for the user who runs them (/etc/subuid and
# /etc/subgid; .ci/run gives root one).
set -eu
source=$(cd "$(dirname "$0")/../.." && pwd)
debian=$source/build/debian
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "debian_test: $*" >&2
  exit 1
}

# Runs a command with its output in a log, which it shows if the command fails.
quietly() {
  "$@" >"$work/log" 2>&1 </dev/null || fail "failed: $*
$(tail -n 60 "$work/log")"
}

release=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ "$1" != chroot ]; then
  dsc=$(echo "$debian"/kivosnd_*.dsc)
  [ -f "$dsc" ] || fail "no source package in $debian: run packaging/release first"
  deb=$(echo "$debian"/kivosnd_*_"$(dpkg --print-architecture)".deb)
fi

# DSC: builds DSC in the chroot, into $work/sbuild, and copies sbuild's
# log of the build to $work/log.
chroot_build() {
  mkdir -p "$work/sbuild"
  status=0
  (cd "$work/sbuild" && sbuild --chroot-mode=unshare --chroot="$chroot" --dist="$release" \
    --no-run-lintian --no-run-autopkgtest --no-run-piuparts --no-apt-upgrade --no-apt-distupgrade "$1") \
    >"$work/sbuild.out" 2>&1 </dev/null || status=$?
  cat "$work"/sbuild/*_"$(dpkg --print-architecture)".build >"$work/log" 2>/dev/null || cp "$work/sbuild.out" "$work/log"
  return $status
}

case $1 in
  chroot)
    quietly mmdebstrap --variant=buildd "$release" "$2" http://deb.debian.org/debian
    ;;
  lintian)
    lintian --pedantic -I -E --fail-on error,warning,info,pedantic,experimental "$dsc" "$debian"/*.changes "$debian"/*.deb \
      >"$work/lintian.out" 2>&1 || fail "lintian reports:
$(cat "$work/lintian.out")"
    ;;
  sbuild)
    chroot=$2
    chroot_build "$dsc" || fail "the chroot build failed:
$(tail -n 60 "$work/log")"
    grep -q '^100% tests passed' "$work/log" || fail "the chroot build ran no tests:
$(tail -n 60 "$work/log")"
    [ -f "$work/sbuild/$(basename "$deb")" ] || fail "the chroot build made no $(basename "$deb")"
    ;;
  build-depends)
    chroot=$2
    # The same source package, with libgtest-dev taken out of its Build-Depends.
    (cd "$work" && dpkg-source -x "$dsc" tree >/dev/null)
    sed -i '/^ libgtest-dev /d' "$work/tree/debian/control"
    ! grep -q libgtest-dev "$work/tree/debian/control" || fail "libgtest-dev is still in the Build-Depends"
    cp "$debian"/kivosnd_*.orig.tar.gz "$work/"
    (cd "$work" && dpkg-source -b tree >/dev/null)
    if chroot_build "$work/$(basename "$dsc")"; then
      fail "the chroot build without libgtest-dev passed"
    fi
    grep -q 'No tests were found' "$work/log" || fail "the chroot build without libgtest-dev failed otherwise:
$(tail -n 60 "$work/log")"
    ;;
  autopkgtest)
    quietly autopkgtest "$deb" "$dsc" --output-dir "$work/out" --setup-commands='apt-get update' \
      -- unshare --release "$release" --tarball "$2"
    ;;
  reprotest)
    # user_group needs a user for the second build, and works through a
    # sudo option that this sudo refuses. Every other variation is used.
    # The second build's clock is always far ahead: left to itself,
    # reprotest fakes the time in only half of its runs.
    cp "$dsc" "$debian"/kivosnd_*.orig.tar.gz "$debian"/kivosnd_*.debian.tar.* "$work/"
    cd "$work"
    quietly reprotest --vary=-user_group --vary=time.faketimes+=+400days --store-dir="$work/store" \
      "$(basename "$dsc")"
    ;;
  *)
    fail "unknown case $1"
    ;;
esac
