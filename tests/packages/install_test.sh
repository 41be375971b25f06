#!/bin/sh
# Usage: install_test.sh BUILD_DIR
#
# The programs as `cmake --install` installs BUILD_DIR into a new prefix:
# the prefix must hold the programs, their pages, the licence and the
# README, and nothing else. The programs must carry their version and load
# on their processor, and each is run in a folder that holds an upper-case
# KIVO.EXE, under qemu-user if it is for another processor; the pages must
# render, and the shell examples of the README and the manual page must
# work as written. If the build is static, the programs must be too, and
# no larger than the build allows. The build writes what the test needs
# to know of it in BUILD_DIR/packaging/facts.sh: its contract, where the
# install puts each kind of file, the facts of its processor, whether it
# is static and how large a program may be. What the install holds must
# work once the build is gone: a link in it must lead to a file in it.
. "$(dirname "$0")/lib.sh"
[ $# -eq 1 ] || fail "usage: install_test.sh BUILD_DIR"
facts=$1/packaging/facts.sh
[ -f "$facts" ] || fail "$1 has no packaging/facts.sh"
. "$facts"
take_contract "$facts_contract"
processor "$facts_elf" "$facts_page" "$facts_runner"
[ -n "$facts_bindir" ] && [ -n "$facts_mandir" ] && [ -n "$facts_docdir" ] || fail "$facts names no folders"

cmake --install "$1" --prefix "$stage/prefix" >/dev/null
holds_exactly prefix "$(each_tool "$facts_bindir/")
$facts_docdir/LICENSE
$facts_docdir/README.md
$(each_tool "$facts_mandir/man1/" .1)" "the installed tree"
# A link that leads out of the installed tree, as into the build, or to
# nothing, would not work once the build is gone.
prefix=$(cd "$stage/prefix" && pwd -P)
find "$stage/prefix" -type l | while read -r link; do
  target=$(readlink -f "$link" || true)
  case $target in
    "$prefix"/*) [ -f "$target" ] || fail "${link#"$stage/prefix/"} leads to $(readlink "$link"), which is no file" ;;
    *) fail "${link#"$stage/prefix/"} leads to $(readlink "$link"), out of the installed tree" ;;
  esac
done
if [ -n "$facts_static" ]; then
  for program in $(each_tool); do
    static_program "$stage/prefix/$facts_bindir/$program" "$facts_limit"
  done
fi
runs "$stage/prefix/$facts_bindir" "$stage/prefix/$facts_mandir/man1"
runs_examples "$stage/prefix/$facts_bindir" "$stage/prefix/$facts_mandir/man1/kivosnd.1"
