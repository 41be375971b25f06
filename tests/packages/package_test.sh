#!/bin/sh
# Usage: package_test.sh install BUILD_DIR
#        package_test.sh deb FILE.deb
#        package_test.sh archive FILE.tar.gz
#        package_test.sh zip BUILD_DIR|FILE.zip
#        package_test.sh freedos BUILD_DIR|KIVOSND.zip
#        package_test.sh docs [RELEASE_DIR]
#
# Checks the programs as a user gets them: installed into a new prefix by
# `cmake --install`; as a .deb, unpacked (debian_test.sh runs lintian on
# the source package's builds on unstable and trixie); as a Linux
# archive; as the Windows .zip; or as the FreeDOS package. A .zip is made
# by cpack from BUILD_DIR, or is the file given. Each must hold
# exactly what its platform asks of it, the licence and the user's page
# among it, and each program must carry its version. The Linux programs
# are then run in a folder that holds an upper-case KIVO.EXE, under
# qemu-user if they are for another processor (see cmake/targets.tsv), and
# their manual pages are rendered. `docs` checks that the README agrees
# with the files that it copies from, and with the files of a release: the
# files in RELEASE_DIR if it is given, else those that packaging/release
# makes.
set -eu
mode=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() {
  echo "package_test: $*" >&2
  exit 1
}

version=$(sh "$source/packaging/version")

# The lines of the processors' table, without its comments.
targets() {
  grep -v '^#' "$source/cmake/targets.tsv" | grep .
}

# COLUMN VALUE: prints the line of the table whose field COLUMN is VALUE.
target_line() {
  targets | awk -v column="$1" -v value="$2" '$column == value'
}

# Prints this machine's Debian architecture, or nothing on a system
# without dpkg.
host_arch() {
  dpkg --print-architecture 2>/dev/null || true
}

# The programs' table, likewise: name, output, offset, length, game.
tools() {
  grep -v '^#' "$source/tools/tools.tsv" | grep .
}

# Prints each program's NAME, one a line, with PREFIX before it and SUFFIX
# after it.
each_tool() {
  tools | while read -r name _output _offset _length _game; do
    echo "${1-}$name${2-}"
  done
}

upper() {
  echo "$1" | tr a-z A-Z
}

# The machine number in an ELF file's header. It is two bytes in the byte
# order of the file, which the header's sixth byte gives: 2 for
# big-endian, 1 for little-endian.
elf_machine() {
  set -- $(od -An -tu1 -j5 -N1 "$1") $(od -An -tu1 -j18 -N2 "$1")
  [ $# -eq 3 ] || fail "an ELF header too short to name a machine"
  if [ "$1" -eq 2 ]; then
    echo $(($2 * 256 + $3))
  else
    echo $(($3 * 256 + $2))
  fi
}

# LINE: sets the facts of the processor that LINE of the table describes,
# or, if LINE is empty, of this machine's own processor: its ELF machine
# number (target_elf), the largest page that its kernels may use
# (target_page), and the command that runs its programs here
# (target_runner), which is empty if they run natively. sh's variables
# are global, so these names are used for these facts alone. Only the
# table knows the largest page that a processor's kernels may use. For a
# processor that it does not name, the page is that of the kernel that
# runs this check, which the programs must at least load with.
processor() {
  host_elf=$(elf_machine /bin/sh)
  if [ -z "$1" ]; then
    target_elf=$host_elf
    target_page=$(getconf PAGESIZE)
    target_runner=""
    return
  fi
  # The fields: preset debian processor triplet emulator cpu elf archive deb page.
  set -- $1
  target_elf=$7
  target_page=${10}
  if [ "$target_elf" = "$host_elf" ]; then
    target_runner=""
  elif [ "$5" = - ]; then
    fail "cmake/targets.tsv names no emulator for $2, whose programs this machine cannot run"
  elif [ "$6" = - ]; then
    target_runner="$5 -L /usr/$4"
  else
    target_runner="$5 -cpu $6 -L /usr/$4"
  fi
}

# FOLDER EXPECTED_FILES WHAT: the files under $stage/FOLDER must be
# exactly EXPECTED_FILES, one a line.
holds_exactly() {
  (cd "$stage/$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) >"$stage/list"
  printf '%s\n' "$2" | LC_ALL=C sort | cmp -s - "$stage/list" ||
    fail "$3 holds:
$(cat "$stage/list")
not:
$2"
}

# FILE [dos] must be the plain text page that DOS and Windows show as it
# is: ASCII, CR LF, at most 79 columns, nothing about building the
# programs, and every message that a program can print explained: those
# in the programs' sources, and with dos, those of the DOS start-up code.
text_page() {
  crlf_text "$1"
  ! tr -d '\r\n' <"$1" | LC_ALL=C grep -q '[^ -~]' || fail "$(basename "$1") holds other characters than ASCII's"
  [ "$(tr -d '\r' <"$1" | wc -L)" -le 79 ] || fail "$(basename "$1") has lines of more than 79 columns"
  ! grep -Eiq 'cmake|apt-get|ctest|preset|lintian|workflow' "$1" || fail "$(basename "$1") speaks of building"
  grep -q "kivosnd $version" "$1" || fail "$(basename "$1") names no version $version"
  {
    grep -ho "\"Couldn't [^\"\\]*" "$source"/tools/*.cpp "$source/extraction/extract.cpp" | cut -c2-
    [ "${2-}" != dos ] || sed -n 's/^ *\.ascii *"\([^"\\]*\)\\r\\n"$/\1/p' "$source/dos/start.S"
  } | sort -u >"$stage/messages"
  # One message for each program's open, read, create and write, and one
  # for the allocation, at the least.
  [ "$(wc -l <"$stage/messages")" -ge $(($(tools | wc -l) * 2 + 3)) ] ||
    fail "found only these messages in the sources: $(cat "$stage/messages")"
  # A message may be broken across lines, so the page is read as one line.
  tr -s '\r\n ' '   ' <"$1" >"$stage/flat"
  while read -r message; do
    grep -qF "$message" "$stage/flat" || fail "$(basename "$1") does not explain '$message'"
  done <"$stage/messages"
}

# FILE: every line must end in CR LF, as DOS and Windows texts do.
crlf_text() {
  [ -s "$1" ] && [ "$(grep -c -v "$(printf '\r')\$" "$1")" -eq 0 ] || fail "$(basename "$1") has lines that do not end in CR LF"
}

# FILE NAME: the program's file must carry its name and version.
carries_version() {
  LC_ALL=C grep -aq "$2 $version" "$1" || fail "$1 carries no '$2 $version'"
}

# PROGRAM must be of the processor whose facts processor() set, and load
# where its kernels use their largest pages: each segment must be aligned
# to such a page, with the same place in the file and in memory within one.
loads_with_largest_pages() {
  [ "$(elf_machine "$1")" = "$target_elf" ] || fail "$1 is not for ELF machine $target_elf: $(file -b "$1")"
  readelf -lW "$1" | awk '$1 == "LOAD" { print $2, $3, $NF }' >"$stage/segments"
  [ -s "$stage/segments" ] || fail "$1 has no segment to load"
  while read -r offset address align; do
    [ $((align)) -ge "$target_page" ] && [ $((offset % target_page)) -eq $((address % target_page)) ] ||
      fail "$1 would not load where pages are $target_page bytes: a segment at $offset is aligned to $align"
  done <"$stage/segments"
}

# BIN MAN1: runs every program from BIN, which are of the processor whose
# facts processor() set, and renders the pages in MAN1.
runs() {
  bin=$1
  man1=$2
  mkdir "$stage/game"
  (
    cd "$stage/game"
    # Longer than the farthest end of any program's block.
    head -c "$(tools | awk '$3 + $4 > most { most = $3 + $4 } END { print most + 100 }')" /dev/urandom >KIVO.EXE
    tools >"$stage/tools"
    # sh's variables are global, so these names are used by this loop alone.
    while read -r tool tool_output tool_offset tool_length _game; do
      carries_version "$bin/$tool" "$tool"
      loads_with_largest_pages "$bin/$tool"
      status=0
      $target_runner "$bin/$tool" >out 2>err </dev/null || status=$?
      [ "$status" -eq 1 ] || fail "$tool exited with $status"
      printf '%s written...\nDone.\n' "$(upper "$tool_output")" | cmp -s - out || fail "$tool printed $(cat out)"
      [ ! -s err ] || fail "$tool complained: $(cat err)"
      tail -c +$((tool_offset + 1)) KIVO.EXE | head -c "$tool_length" | cmp -s - "$tool_output" ||
        fail "$tool wrote the wrong bytes"
    done <"$stage/tools"
  )
  for page in $(each_tool); do
    file=$(echo "$man1/$page".1*)
    [ -f "$file" ] || fail "no manual page for $page"
    # man-db's sandbox refuses the shared-memory calls of libfaketime, which
    # reprotest's time variation puts into the Debian build's tests.
    MAN_DISABLE_SECCOMP=1 MANWIDTH=80 man -l "$file" 2>"$stage/man.err" | grep -q '^NAME' ||
      fail "$page.1 does not render"
    [ ! -s "$stage/man.err" ] || fail "man warns on $page.1: $(cat "$stage/man.err")"
    zcat -f "$file" | groff -man -ww -z 2>"$stage/groff.err"
    [ ! -s "$stage/groff.err" ] || fail "groff warns on $page.1: $(cat "$stage/groff.err")"
    zcat -f "$file" | grep -q "^\.TH KIVOSND 1 [0-9-]* \"kivosnd $version\"" || fail "$page.1 is not of version $version"
  done
}

# BUILD_DIR|FILE GENERATOR SUFFIX: prints the package that cpack makes from
# BUILD_DIR, or FILE.
package() {
  if [ -d "$1" ]; then
    cpack --config "$1/CPackConfig.cmake" -G "$2" -B "$stage/pkg" >/dev/null
    echo "$stage"/pkg/*."$3"
  else
    echo "$1"
  fi
}

case $mode in
  install)
    cmake --install "$2" --prefix "$stage/prefix" >/dev/null
    # Where GNUInstallDirs put each kind of file, as the build wrote it down.
    dir() {
      sed -n "s/^$1=//p" "$2/packaging/install-dirs"
    }
    bindir=$(dir bindir "$2")
    mandir=$(dir mandir "$2")
    docdir=$(dir docdir "$2")
    [ -n "$bindir" ] && [ -n "$mandir" ] && [ -n "$docdir" ] || fail "$2/packaging/install-dirs names no folders"
    holds_exactly prefix "$(each_tool "$bindir/")
$docdir/LICENSE
$docdir/README.md
$(each_tool "$mandir/man1/" .1)" "the installed tree"
    # A cross build's processor is the line that it was configured for.
    # Any other build is of this machine's processor.
    target=$(sed -n 's/^KIVO_TARGET:[A-Z]*=//p' "$2/CMakeCache.txt")
    if [ -n "$target" ]; then
      line=$(target_line 1 "$target")
      [ -n "$line" ] || fail "$2 is built for $target, which cmake/targets.tsv does not name"
    else
      line=$(target_line 2 "$(host_arch)")
    fi
    processor "$line"
    runs "$stage/prefix/$bindir" "$stage/prefix/$mandir/man1"
    ;;
  deb)
    deb=$2
    mkdir "$stage/unpacked"
    dpkg-deb -x "$deb" "$stage/unpacked"
    # Debian's policy says where each kind of file goes.
    holds_exactly unpacked "$(each_tool usr/bin/)
usr/share/doc/kivosnd/README.md.gz
usr/share/doc/kivosnd/changelog.Debian.gz
usr/share/doc/kivosnd/copyright
usr/share/lintian/overrides/kivosnd
$(each_tool usr/share/man/man1/ .1.gz)" "$(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Package)" = kivosnd ] || fail "package is not named kivosnd"
    # The upstream version, and a Debian revision after it.
    deb_version=$(dpkg-deb -f "$deb" Version)
    [ "${deb_version%-[0-9]*}" = "$version" ] || fail "package is version $deb_version, not $version-REVISION"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package names no maintainer"
    [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "package is in section $(dpkg-deb -f "$deb" Section)"
    # The programs need the C library alone (and perhaps the loader, which
    # is ld-linux or ld64), and the package says so.
    for program in $(each_tool); do
      needed=$(readelf -d "$stage/unpacked/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
        grep -Ev '^ld(-linux|64)[-.]' | tr '\n' ' ')
      [ "$needed" = "libc.so.6 " ] || fail "$program needs $needed"
    done
    dpkg-deb -f "$deb" Depends | grep -Eqx 'libc6 \(>= [0-9.]+\)' ||
      fail "package depends on '$(dpkg-deb -f "$deb" Depends)'"
    doc=$stage/unpacked/usr/share/doc/kivosnd
    # Debian's name for the MIT licence of this text is Expat.
    grep -qx 'License: Expat' "$doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
      fail "the copyright file is not in Debian's machine-readable format"
    sed -n '/^Permission/,$p' "$source/LICENSE" | sed 's/^/ /; s/^ $/ ./' >"$stage/license"
    sed -n '/^ Permission/,$p' "$doc/copyright" | cmp -s - "$stage/license" ||
      fail "the copyright file does not hold the licence's text"
    zcat "$doc/changelog.Debian.gz" | head -n 1 | grep -qF "kivosnd ($deb_version) " || fail "no changelog for $deb_version"
    # The programs must be of the processor that the package's architecture
    # names, which a cross build must not label as the host's. Of an
    # architecture that the table does not name, only this machine's own is
    # known here.
    arch=$(dpkg-deb -f "$deb" Architecture)
    line=$(target_line 2 "$arch")
    if [ -z "$line" ] && [ "$arch" != "$(host_arch)" ]; then
      echo "package_test: $(basename "$deb")'s programs are not run: cmake/targets.tsv does not name $arch," \
        "and this machine is $(host_arch)" >&2
    else
      processor "$line"
      runs "$stage/unpacked/usr/bin" "$stage/unpacked/usr/share/man/man1"
    fi
    ;;
  archive)
    name=$(basename "$2" .tar.gz)
    line=$(target_line 8 "${name#kivosnd-"$version"-}")
    [ "${name#kivosnd-"$version"-}" != - ] && [ -n "$line" ] ||
      fail "$name is not kivosnd-$version- and an archive name of cmake/targets.tsv"
    processor "$line"
    mkdir "$stage/unpacked"
    tar -xzf "$2" -C "$stage/unpacked"
    holds_exactly unpacked "$name/LICENSE
$name/README.md
$(each_tool "$name/")
$name/kivosnd.1" "$(basename "$2")"
    for program in $(each_tool); do
      ! readelf -lW "$stage/unpacked/$name/$program" | grep -q 'program interpreter' ||
        fail "$name/$program is not linked statically"
      size=$(wc -c <"$stage/unpacked/$name/$program")
      [ "$size" -le 32768 ] || fail "$name/$program is $size bytes, more than 32 KiB"
    done
    cmp -s "$source/LICENSE" "$stage/unpacked/$name/LICENSE" || fail "$name/LICENSE is not the licence"
    # One page serves every program.
    for page in $(each_tool); do
      [ -e "$stage/unpacked/$name/$page.1" ] || ln -s kivosnd.1 "$stage/unpacked/$name/$page.1"
    done
    runs "$stage/unpacked/$name" "$stage/unpacked/$name"
    ;;
  zip)
    zip=$(package "$2" ZIP zip)
    folder=kivosnd-$version-windows-x86_64
    [ "$(basename "$zip")" = "$folder.zip" ] || fail "the Windows package is $(basename "$zip"), not $folder.zip"
    mkdir "$stage/unpacked"
    unzip -q "$zip" -d "$stage/unpacked"
    holds_exactly unpacked "$folder/EXTRACT.BAT
$folder/LICENSE.txt
$folder/README.txt
$(each_tool "$folder/" .exe)" "$(basename "$zip")"
    folder=$stage/unpacked/$folder
    sed 's/$/\r/' "$source/LICENSE" | cmp -s - "$folder/LICENSE.txt" ||
      fail "LICENSE.txt is not the licence with CR LF line ends"
    sed 's/$/\r/' "$source/tools/extract.bat" | cmp -s - "$folder/EXTRACT.BAT" ||
      fail "EXTRACT.BAT is not tools/extract.bat with CR LF line ends"
    text_page "$folder/README.txt"
    # What Windows shows in the properties of each program, and what each
    # imports: nothing that the first 64-bit Windows, XP x64, lacks.
    for program in $(each_tool); do
      carries_version "$folder/$program.exe" "$program"
      x86_64-w64-mingw32-objdump -p "$folder/$program.exe" |
        awk '/DLL Name:/ { dll = $3; print "dll " dll } dll == "KERNEL32.dll" && /^\t[0-9a-f]+\t/ { print $3 }' |
        sort >"$stage/imports"
      printf '%s\n' DeleteCriticalSection EnterCriticalSection FlushConsoleInputBuffer GetConsoleMode \
        GetConsoleProcessList GetLastError GetStartupInfoA GetStdHandle InitializeCriticalSection \
        LeaveCriticalSection ReadConsoleInputW SetUnhandledExceptionFilter Sleep TlsGetValue \
        VirtualProtect VirtualQuery __C_specific_handler "dll KERNEL32.dll" "dll msvcrt.dll" | sort |
        comm -13 - "$stage/imports" >"$stage/newer"
      [ ! -s "$stage/newer" ] || fail "$program.exe imports $(tr '\n' ' ' <"$stage/newer")"
      strings -e l "$folder/$program.exe" >"$stage/strings"
      for value in FileDescription "$(grep '^Copyright ' "$source/LICENSE")" ProductVersion "$version"; do
        grep -qxF "$value" "$stage/strings" || fail "$program.exe has no '$value' in its version resource"
      done
    done
    ;;
  freedos)
    zip=$(package "$2" ZIP zip)
    [ "$(basename "$zip")" = KIVOSND.zip ] || fail "the FreeDOS package is $(basename "$zip"), not KIVOSND.zip"
    mkdir "$stage/unpacked"
    unzip -q "$zip" -d "$stage/unpacked"
    holds_exactly unpacked "APPINFO/KIVOSND.LSM
DOC/KIVOSND/EXTRACT.BAT
DOC/KIVOSND/LICENSE.TXT
DOC/KIVOSND/README.TXT
SOURCE/KIVOSND/SOURCES.ZIP
$(each_tool BIN/ .COM | tr a-z A-Z)" "$(basename "$zip")"
    # Every name in it is a DOS name: 8.3, in upper case.
    unzip -Z1 "$zip" | tr / '\n' | grep . | LC_ALL=C grep -Evx '[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?' \
      >"$stage/names" || true
    [ ! -s "$stage/names" ] || fail "the FreeDOS package has names that are not 8.3: $(cat "$stage/names")"
    # FreeDOS's own unzip is Info-ZIP's, which reads deflate and nothing newer.
    unzip -tq "$zip" >/dev/null || fail "unzip finds the FreeDOS package damaged"
    unzip -Z "$zip" | awk '/^-/ && $6 !~ /^def/ { print $NF }' >"$stage/stored"
    [ ! -s "$stage/stored" ] || fail "the FreeDOS package holds files not compressed with deflate: $(cat "$stage/stored")"
    folder=$stage/unpacked
    for text in APPINFO/KIVOSND.LSM DOC/KIVOSND/EXTRACT.BAT DOC/KIVOSND/LICENSE.TXT; do
      crlf_text "$folder/$text"
    done
    sed 's/$/\r/' "$source/LICENSE" | cmp -s - "$folder/DOC/KIVOSND/LICENSE.TXT" ||
      fail "LICENSE.TXT is not the licence with CR LF line ends"
    sed 's/$/\r/' "$source/tools/extract.bat" | cmp -s - "$folder/DOC/KIVOSND/EXTRACT.BAT" ||
      fail "EXTRACT.BAT is not tools/extract.bat with CR LF line ends"
    text_page "$folder/DOC/KIVOSND/README.TXT" dos
    # The package's record, in FreeDOS's LSM form.
    lsm=$folder/APPINFO/KIVOSND.LSM
    [ "$(head -n 1 "$lsm")" = "$(printf 'Begin3\r')" ] && [ "$(tail -n 1 "$lsm")" = "$(printf 'End\r')" ] ||
      fail "KIVOSND.LSM does not run from Begin3 to End"
    for field in Title Version Entered-date Description Keywords Author Maintained-by Platforms Copying-policy; do
      grep -Eq "^$field: +[^ ]" "$lsm" || fail "KIVOSND.LSM has no $field"
    done
    for value in "Version: +$version" "Platforms: +DOS" "Copying-policy: +MIT"; do
      grep -Eq "^$value$(printf '\r')\$" "$lsm" || fail "KIVOSND.LSM does not say '$value'"
    done
    for program in $(each_tool); do
      carries_version "$folder/BIN/$(upper "$program").COM" "$program"
    done
    # The sources that the programs were built from, which build them again.
    unzip -Z1 "$folder/SOURCE/KIVOSND/SOURCES.ZIP" >"$stage/sources"
    for file in LICENSE CMakeLists.txt extraction/extract.cpp dos/start.S $(each_tool tools/ .cpp); do
      grep -qx "$file" "$stage/sources" || fail "SOURCES.ZIP holds no $file"
    done
    ;;
  docs)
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
    # Its download table, rendered as GitHub renders it, must be one table.
    # Its rows must name the files of a release, one each: those that
    # packaging/release makes, or, if a release folder is given, those that
    # its SHA256SUMS lists.
    if [ $# -ge 2 ]; then
      awk '{ print $2 }' "$2/SHA256SUMS" | sed "s/$version/<version>/"
    else
      # The .debs carry the Debian revision of the packaging's changelog.
      revision=$(sed -n "1s/^kivosnd ($version-\([^)]*\)).*/\1/p" "$changelog")
      echo "kivosnd-<version>.tar.gz"
      targets | while read -r _preset debian _processor _triplet _emulator _cpu _elf archive deb _page; do
        [ "$deb" = no ] || echo "kivosnd_<version>-${revision}_$debian.deb"
        [ "$archive" = - ] || echo "kivosnd-<version>-$archive.tar.gz"
      done
      printf '%s\n' "kivosnd-<version>-windows-x86_64.zip" KIVOSND.zip "kivosnd-<version>-web.html"
    fi | LC_ALL=C sort >"$stage/release"
    cmark-gfm -e table "$source/README.md" >"$stage/readme.html" || fail "cmark-gfm does not render README.md"
    sed -n '/^<h2>Get them<\/h2>$/,/^<h2>/p' "$stage/readme.html" >"$stage/get.html"
    [ "$(grep -c '^<table>$' "$stage/get.html")" -eq 1 ] ||
      fail "README.md's 'Get them' renders as $(grep -c '^<table>$' "$stage/get.html") tables, not one"
    # The second cell of each row.
    sed -n '/^<tbody>$/,/^<\/tbody>$/p' "$stage/get.html" |
      awk '/^<tr>$/ { cell = 0 } /^<td>/ && ++cell == 2' |
      sed 's|^<td><code>\(.*\)</code></td>$|\1|; s/&lt;/</g; s/&gt;/>/g' | LC_ALL=C sort >"$stage/rows"
    cmp -s "$stage/release" "$stage/rows" || fail "README.md's download table names:
$(cat "$stage/rows")
not the release's files:
$(cat "$stage/release")"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
