#!/bin/sh
# Usage: debian_test.sh chroot RELEASE CHROOT.tar.gz [ARCH]
#        debian_test.sh sbuild RELEASE CHROOT.tar.gz OUT_DIR [ARCH]
#        debian_test.sh blhc OUT_DIR
#        debian_test.sh autopkgtest RELEASE CHROOT.tar.gz OUT_DIR
#        debian_test.sh piuparts RELEASE CHROOT.tar.gz OUT_DIR
#        debian_test.sh build-depends RELEASE CHROOT.tar.gz
#        debian_test.sh reprotest
#        debian_test.sh readme RELEASE
#
# Debian's own tools on the Debian source package that packaging/release
# left in build/debian, on a Debian release, RELEASE: unstable, where an
# upload goes, or trixie, the stable release.
#   chroot         makes CHROOT.tar.gz, a clean chroot of RELEASE that holds
#                  only build-essential, for the cases below;
#   sbuild         the source package builds in that chroot, with nothing
#                  there but its Build-Depends, and runs the suite's cases;
#                  then RELEASE's lintian, inside the chroot, pedantic,
#                  reports nothing that the packaging does not override
#                  with its reason. The .deb and sbuild's log go to OUT_DIR;
#   with ARCH      chroot and sbuild for another architecture, as
#                  Debian's build daemons build the package on each: the
#                  chroot is of ARCH, and its programs, the build and the
#                  suite run under qemu-user-static, which binfmt_misc
#                  starts. Lintian, which would take minutes there, runs on
#                  this machine's builds alone;
#   blhc           no compiler or linker line of the build in OUT_DIR
#                  lacks a hardening flag;
#   autopkgtest    the packaging's tests pass against the .deb in OUT_DIR,
#                  installed in a testbed of its own made from the chroot;
#   piuparts       the .deb in OUT_DIR installs, removes and purges in the
#                  chroot, and leaves nothing behind;
#   build-depends  without libgtest-dev among them, the chroot build fails
#                  rather than passing with no tests;
#   reprotest      two builds on this machine, varied in every way that
#                  works as root in a container, give the same .debs;
#   readme         on a fresh machine of RELEASE, a chroot of apt alone,
#                  the README's line that installs what the build needs,
#                  run as written, and then its test command, in the
#                  release's source archive unpacked, pass.
# Each case works in a folder of its own, but for the chroot and OUT_DIR.
# sbuild and autopkgtest need a subordinate id range for the user who runs
# them (/etc/subuid and /etc/subgid; .ci/run gives root one).
#
# The chroots come from the Debian archive that this machine's apt uses,
# or from KIVO_DEBIAN_MIRROR if it is set.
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

case=$1
if [ "$case" != chroot ] && [ "$case" != blhc ] && [ "$case" != readme ]; then
  dsc=$(echo "$debian"/kivosnd_*.dsc)
  [ -f "$dsc" ] || fail "no source package in $debian: run packaging/release first"
fi
arch=$(dpkg --print-architecture)

# RELEASE: sbuild's options for RELEASE's lintian, beside the strictest,
# one a line.
# The packaging is written for unstable's tools, whose lintian checks it in
# full, overrides and all. Trixie's lintian is older. It does not know the
# Standards-Version, the watch file's format or the fields that unstable's
# lintian takes as they are now, and calls the overrides of tags that
# only unstable's gives unused. So there it ignores the overrides, and
# does not show the tags that they name, nor those below.
lintian_options() {
  case $1 in
    trixie)
      echo --lintian-opt=--no-override
      {
        sed -n 's/^[^#][^:]*: \([a-z0-9-]*\).*/\1/p' "$source"/packaging/debian/*lintian-overrides \
          "$source/packaging/debian/source/lintian-overrides"
        # The changelog is for unstable: the build in trixie shows only that
        # the package builds and passes there.
        echo distribution-and-changes-mismatch
        echo changelog-distribution-does-not-match-changes-file
        # 4.7.4, which unstable's lintian takes as current.
        echo newer-standards-version
        # Priority, which is optional by default since policy 4.7.3.
        echo recommended-field
        # The watch file's version 5, which trixie's uscan does not read.
        echo missing-debian-watch-file-standard
      } | paste -sd, - | sed 's/^/--lintian-opt=--suppress-tags=/'
      ;;
  esac
}

# RELEASE CHROOT DSC DIR [ARCH]: builds DSC in the chroot, into DIR, for
# ARCH (this machine's if it is not given), and copies sbuild's log of the
# build to DIR/build.log. A build for this machine runs RELEASE's lintian
# there afterwards.
chroot_build() {
  mkdir -p "$4"
  build_arch=${5:-$arch}
  if [ "$build_arch" = "$arch" ]; then
    lintian="--run-lintian --lintian-opt=--pedantic --lintian-opt=-I --lintian-opt=-E
      --lintian-opt=--fail-on=error,warning,info,pedantic,experimental $(lintian_options "$1")"
  else
    lintian=--no-run-lintian
  fi
  status=0
  (cd "$4" && sbuild --chroot-mode=unshare --chroot="$2" --dist="$1" --arch="$build_arch" --jobs="$(nproc)" $lintian \
    --no-run-autopkgtest --no-run-piuparts --no-apt-upgrade --no-apt-distupgrade "$3") \
    >"$work/sbuild.out" 2>&1 </dev/null || status=$?
  cat "$4"/*_"$build_arch".build >"$4/build.log" 2>/dev/null || cp "$work/sbuild.out" "$4/build.log"
  return $status
}

# Prints the Debian archive that this machine's apt takes its own release
# from, unless KIVO_DEBIAN_MIRROR names one.
mirror() {
  if [ -n "${KIVO_DEBIAN_MIRROR-}" ]; then
    echo "$KIVO_DEBIAN_MIRROR"
    return
  fi
  own=$(. /etc/os-release && echo "$VERSION_CODENAME")
  apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(LABEL)' |
    awk -v own="$own" '$2 == own && $3 == "Debian" { print $1; exit }'
}

case $case in
  chroot)
    release=$2
    archive=$(mirror)
    [ -n "$archive" ] || fail "this machine's apt names no Debian archive: set KIVO_DEBIAN_MIRROR"
    tarball=$3
    architecture=--architectures=${4:-$arch}
    status=0
    mmdebstrap --variant=buildd "$architecture" "$release" "$tarball" "deb $archive $release main" \
      >"$work/log" 2>&1 </dev/null || status=$?
    # A frozen snapshot of the archive keeps unstable's Release file past
    # the date until which it is valid, and apt refuses it. Users of
    # snapshot archives then tell apt not to check that date, for that
    # archive alone: here the chroot's apt is told, and keeps it.
    if [ "$status" -ne 0 ] && grep -q "is expired" "$work/log"; then
      quietly mmdebstrap --variant=buildd "$architecture" --aptopt='Acquire::Check-Valid-Until "false"' \
        "$release" "$tarball" "deb $archive $release main"
    elif [ "$status" -ne 0 ]; then
      fail "mmdebstrap of $release ($architecture) failed:
$(tail -n 60 "$work/log")"
    fi
    ;;
  sbuild)
    release=$2
    build_arch=${5:-$arch}
    # OUT_DIR holds this build's files alone.
    rm -rf "$4"
    chroot_build "$release" "$3" "$dsc" "$4" "$build_arch" || fail "the $release $build_arch build failed:
$(tail -n 60 "$4/build.log")"
    grep -Eq '^100% tests passed, 0 tests failed out of [1-9]' "$4/build.log" ||
      fail "the $release $build_arch build ran no tests:
$(tail -n 60 "$4/build.log")"
    grep -q "^Host Architecture: $build_arch\$" "$4/build.log" ||
      fail "the $release build was not for $build_arch:
$(grep -i 'architecture' "$4/build.log" | head)"
    [ -f "$4/kivosnd_$(basename "$dsc" .dsc | sed 's/^kivosnd_//')_$build_arch.deb" ] ||
      fail "the $release $build_arch build made no .deb"
    [ "$build_arch" != "$arch" ] || grep -qx 'Lintian: pass' "$4/build.log" || fail "$release's lintian reports:
$(sed -n '/^Running lintian/,/^+----/p' "$4/build.log")"
    ;;
  blhc)
    [ -f "$2/build.log" ] || fail "no build log in $2"
    grep -q -- '-c .*extraction/extract.cpp' "$2/build.log" || fail "the build log shows no compiler's line"
    blhc "$2/build.log" >"$work/blhc.out" 2>&1 || fail "blhc finds flags missing:
$(cat "$work/blhc.out")"
    ;;
  autopkgtest)
    quietly autopkgtest "$4"/kivosnd_*_"$arch".deb "$dsc" --output-dir "$work/out" --setup-commands='apt-get update' \
      -- unshare --release "$2" --tarball "$3"
    ;;
  piuparts)
    # Trixie's debconf leaves /var/cache/debconf/tmp.ci/ behind in any
    # package's run, though no file of this package is there.
    quietly piuparts --basetgz="$3" --distribution="$2" --keep-sources-list --no-upgrade-test \
      --ignore=/var/cache/debconf/tmp.ci/ --tmpdir="$work" "$4"/kivosnd_*_"$arch".deb
    ;;
  build-depends)
    # The same source package, with libgtest-dev taken out of its Build-Depends.
    (cd "$work" && dpkg-source -x "$dsc" tree >/dev/null)
    sed -i '/^ libgtest-dev /d' "$work/tree/debian/control"
    ! grep -q libgtest-dev "$work/tree/debian/control" || fail "libgtest-dev is still in the Build-Depends"
    cp "$debian"/kivosnd_*.orig.tar.gz "$work/"
    (cd "$work" && dpkg-source -b tree >/dev/null)
    if chroot_build "$2" "$3" "$work/$(basename "$dsc")" "$work/build"; then
      fail "the chroot build without libgtest-dev passed"
    fi
    grep -q 'No tests were found' "$work/build/build.log" || fail "the chroot build without libgtest-dev failed otherwise:
$(tail -n 60 "$work/build/build.log")"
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
  readme)
    release=$2
    version=$(sh "$source/packaging/version")
    archive=$source/build/release/kivosnd-$version.tar.gz
    [ -f "$archive" ] || fail "no source archive $archive: run packaging/release first"
    # The README as GitHub shows it: the line that installs what the build
    # needs, and the test command, the first command after the heading.
    cmark-gfm "$source/README.md" >"$work/readme.html" || fail "cmark-gfm does not render README.md"
    install=$(tr '\n' ' ' <"$work/readme.html" | grep -o '<code>apt-get install [^<]*</code>' | sed 's|</*code>||g')
    [ -n "$install" ] || fail "README.md gives no 'apt-get install' line"
    test=$(sed -n '/^<h2>Building from source<\/h2>$/,/^<h2>/p' "$work/readme.html" |
      sed -n 's|^<pre><code>\(.*\)$|\1|p' | head -n 1)
    [ -n "$test" ] || fail "README.md gives no test command under 'Building from source'"
    archive_of=$(mirror)
    [ -n "$archive_of" ] || fail "this machine's apt names no Debian archive: set KIVO_DEBIAN_MIRROR"
    # apt asks before it installs, as it asks a user; the answer is yes.
    mmdebstrap --variant=apt "$release" /dev/null "deb $archive_of $release main" \
      --customize-hook="copy-in $archive /root" \
      --customize-hook="chroot \"\$1\" sh -c 'yes | $install'" \
      --customize-hook="chroot \"\$1\" sh -c 'cd /root && tar -xzf $(basename "$archive") && cd kivosnd-$version &&
        $test'" >"$work/log" 2>&1 </dev/null ||
      fail "on a fresh $release machine, the README's '$install' and then '$test' fail:
$(grep -v '^I: ' "$work/log" | tail -n 60)"
    ;;
  *)
    fail "unknown case $case"
    ;;
esac
