# The package tests' shared library, which each of them sources with
#   . "$(dirname "$0")/lib.sh"
# It gives a folder of the test's own ($stage, removed when the test
# ends), the version ($version), the source tree ($source), and the checks
# below. `fail` ends the test. The programs are those of `tools`, which each
# test sets from its arguments with take_tools.
set -eu
source=$(cd "$(dirname "$0")/../.." && pwd)
test_name=$(basename "$0" .sh)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() {
  echo "$test_name: $*" >&2
  exit 1
}

version=$(sh "$source/packaging/version")

# TOOL...: sets `tools` to the programs, as the build hands them over
# from tools/tools.tsv: one argument a program, which names each of its
# facts, as name=kivosnd,output=sounds.kvo,offset=...,length=...,game=...
take_tools() {
  [ $# -gt 0 ] || fail "no program was named"
  for tool in "$@"; do
    read_tool "$tool"
  done
  tools="$*"
}

# TOOL: sets tool_name, tool_output, tool_offset, tool_length and
# tool_game to those facts of the program TOOL, read by their names.
read_tool() {
  for column in name output offset length game; do
    value=$(printf ',%s,' "$1" | sed -n "s/.*,$column=\([^,]*\),.*/\1/p")
    [ -n "$value" ] || fail "'$1' names no $column"
    eval "tool_$column=\$value"
  done
  case $tool_offset$tool_length in
    *[!0-9]*) fail "'$1' gives an offset or a length that is not a number" ;;
  esac
}

# Prints each program's NAME, one a line, with PREFIX before it and SUFFIX
# after it.
each_tool() {
  for tool in $tools; do
    read_tool "$tool"
    echo "${1-}$tool_name${2-}"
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

# ELF PAGE RUNNER: sets the facts of the processor that the programs are
# for: its ELF machine number (target_elf), the largest page that its
# kernels may use (target_page), and the command that runs its programs
# here (target_runner), which is empty if they run natively. The build
# hands them over from cmake/targets.tsv. An ELF or PAGE that is - or
# empty is taken from this machine: the ELF machine of its /bin/sh, and
# the page of the kernel that runs this check, which the programs must at
# least load with. A RUNNER that is - or empty runs them natively.
processor() {
  case ${1:--} in
    -) target_elf=$(elf_machine /bin/sh) ;;
    *) target_elf=$1 ;;
  esac
  case ${2:--} in
    -) target_page=$(getconf PAGESIZE) ;;
    *) target_page=$2 ;;
  esac
  case ${3:--} in
    -) target_runner= ;;
    *) target_runner=$3 ;;
  esac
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

# FILE PROGRAM... must be the plain text page that DOS and Windows show as
# it is: ASCII, CR LF, at most 79 columns, nothing about building the
# programs, and every message that the programs PROGRAM... can print
# explained (explains_messages).
text_page() {
  crlf_text "$1"
  ! tr -d '\r\n' <"$1" | LC_ALL=C grep -q '[^ -~]' || fail "$(basename "$1") holds other characters than ASCII's"
  [ "$(tr -d '\r' <"$1" | wc -L)" -le 79 ] || fail "$(basename "$1") has lines of more than 79 columns"
  ! grep -Eiq 'cmake|apt-get|ctest|preset|lintian|workflow' "$1" || fail "$(basename "$1") speaks of building"
  grep -q "kivosnd $version" "$1" || fail "$(basename "$1") names no version $version"
  names_each_block "$1"
  explains_messages "$@"
}

# PAGE PROGRAM...: PAGE, a text page or a manual page as it reads on the
# screen, explains every message that the programs PROGRAM... can print,
# as their files hold them: each failure's line ("Couldn't ..."), and on
# DOS the start-up's line for an older processor. The programs must hold
# the messages that every program prints, as its row of tools/tools.tsv
# gives them, and the routine's, so that a message that the files no
# longer hold as text is not passed over.
explains_messages() {
  page=$1
  shift
  for program in "$@"; do
    LC_ALL=C strings -a "$program"
  done | LC_ALL=C grep -E "^(Couldn't |This program needs )" | LC_ALL=C sort -u >"$stage/messages" ||
    fail "the programs hold no message: $*"
  {
    echo "Couldn't open KIVO.EXE."
    echo "Couldn't read KIVO.EXE."
    echo "Couldn't allocate memory"
    for tool in $tools; do
      read_tool "$tool"
      echo "Couldn't create $(upper "$tool_output")"
      echo "Couldn't write $(upper "$tool_output")"
    done
  } | LC_ALL=C sort -u | LC_ALL=C comm -23 - "$stage/messages" >"$stage/unheld"
  [ ! -s "$stage/unheld" ] || fail "the programs do not hold the messages $(cat "$stage/unheld")"
  # A message may be broken across lines, so the page is read as one line.
  tr -s '\r\n ' '   ' <"$page" >"$stage/flat"
  while read -r message; do
    grep -qF "$message" "$stage/flat" || fail "$(basename "$page") does not explain '$message'"
  done <"$stage/messages"
}

# FILE [NAME]: the manual page NAME as it reads on the screen, rendered
# into FILE, or a text page, with LF or CR LF line ends. Each program's
# paragraph must name that program's own game, block and output, as
# tools/tools.tsv gives them. The page is read as one line, since groff
# versions lay a paragraph's tag and its lines out in different ways.
names_each_block() {
  tr -s '\r\n ' '   ' <"$1" >"$stage/flat.page"
  for tool in $tools; do
    read_tool "$tool"
    paragraph="$tool_name serves the $tool_game game. It copies the $tool_length bytes that begin at byte $tool_offset"
    paragraph="$paragraph of kivo.exe into $tool_output."
    grep -qF " $paragraph" "$stage/flat.page" ||
      fail "${2:-$(basename "$1")} has no paragraph '$paragraph'"
  done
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

# PROGRAM [LIMIT]: PROGRAM must be linked statically, and if LIMIT is
# given, hold at most LIMIT bytes.
static_program() {
  ! readelf -lW "$1" | grep -q 'program interpreter' || fail "$1 is not linked statically"
  size=$(wc -c <"$1")
  [ -z "${2-}" ] || [ "$size" -le "$2" ] || fail "$1 is $size bytes, more than the $2 that a program may hold"
}

# BIN MAN1: runs every program from BIN, which are of the processor whose
# facts processor() set, in a folder that holds an upper-case KIVO.EXE,
# and renders the pages in MAN1.
runs() {
  mkdir "$stage/run"
  # Random bytes, past the farthest end of any program's block.
  most=0
  for tool in $tools; do
    read_tool "$tool"
    [ $((tool_offset + tool_length)) -le "$most" ] || most=$((tool_offset + tool_length))
  done
  head -c $((most + 100)) /dev/urandom >"$stage/run/KIVO.EXE"
  for tool in $tools; do
    read_tool "$tool"
    carries_version "$1/$tool_name" "$tool_name"
    loads_with_largest_pages "$1/$tool_name"
    status=0
    (cd "$stage/run" && exec $target_runner "$1/$tool_name" >out 2>err </dev/null) || status=$?
    [ "$status" -eq 1 ] || fail "$tool_name exited with $status: $(cat "$stage/run/err")"
    printf '%s written...\nDone.\n' "$(upper "$tool_output")" | cmp -s - "$stage/run/out" ||
      fail "$tool_name printed $(cat "$stage/run/out")"
    [ ! -s "$stage/run/err" ] || fail "$tool_name complained: $(cat "$stage/run/err")"
    tail -c +$((tool_offset + 1)) "$stage/run/KIVO.EXE" | head -c "$tool_length" | cmp -s - "$stage/run/$tool_output" ||
      fail "$tool_name wrote the wrong bytes"
  done
  for page in $(each_tool); do
    file=$(echo "$2/$page".1*)
    [ -f "$file" ] || fail "no manual page for $page"
    # man-db's sandbox refuses the shared-memory calls of libfaketime, which
    # reprotest's time variation puts into the Debian build's tests.
    MAN_DISABLE_SECCOMP=1 MANWIDTH=80 man -l "$file" 2>"$stage/man.err" >"$stage/man.txt"
    grep -q '^NAME' "$stage/man.txt" || fail "$page.1 does not render"
    [ ! -s "$stage/man.err" ] || fail "man warns on $page.1: $(cat "$stage/man.err")"
    names_each_block "$stage/man.txt" "$page.1"
    explains_messages "$stage/man.txt" $(each_tool "$1/")
    zcat -f "$file" | groff -man -ww -z 2>"$stage/groff.err"
    [ ! -s "$stage/groff.err" ] || fail "groff warns on $page.1: $(cat "$stage/groff.err")"
    zcat -f "$file" | grep -q "^\.TH KIVOSND 1 [0-9-]* \"kivosnd $version\"" || fail "$page.1 is not of version $version"
  done
}

# BIN PAGE: the shell examples that the README and the manual page PAGE
# give, run as written with the programs of BIN on PATH, after a complete
# run and after a failed one, where they must say what the documents say.
# The page is read as a UTF-8 terminal shows it, where a hyphen that lost
# its escape is no longer a minus. (The batch example is EXTRACT.BAT,
# which the Windows and DOS suites run.) No PowerShell is to be had here,
# so its example, in the README and as the page reads, must be the
# command that it has to be, to the letter.
runs_examples() {
  mkdir "$stage/examples" "$stage/examples/bin"
  for name in $(each_tool); do
    printf '#!/bin/sh
exec %s "%s" "$@"
' "$target_runner" "$1/$name" >"$stage/examples/bin/$name"
    chmod +x "$stage/examples/bin/$name"
  done
  read_tool "${tools%% *}"
  readme=$(sed -n 's/^- a Linux shell: `\(.*\)`$/\1/p' "$source/README.md")
  [ -n "$readme" ] || fail "README.md gives no Linux shell example"
  MAN_DISABLE_SECCOMP=1 MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$2" 2>/dev/null >"$stage/examples/page"
  powershell=".\\$tool_name.exe; if (\$LASTEXITCODE -eq 1) { \"done\" }"
  readme_powershell=$(sed -n 's/^- PowerShell: `\(.*\)`$/\1/p' "$source/README.md")
  [ "$readme_powershell" = "$powershell" ] ||
    fail "README.md's PowerShell example is '$readme_powershell', not '$powershell'"
  page_powershell=$(awk 'found && NF { sub(/^ +/, ""); print; exit } /^ *In PowerShell:$/ { found = 1 }' \
    "$stage/examples/page")
  [ "$page_powershell" = "$powershell" ] ||
    fail "the manual page's PowerShell example reads '$page_powershell', not '$powershell'"
  # The manual page's example of a script, the first line after the one
  # that introduces it, and its transcript of a run, from the command to
  # the status.
  script=$(awk 'found && NF { sub(/^ +/, ""); print; exit } /only status 1 is a complete run:$/ { found = 1 }' \
    "$stage/examples/page")
  [ -n "$script" ] || fail "the manual page gives no shell script example"
  sed -n "/^ *\$ $tool_name\$/,/^ *[0-9]*\$/p" "$stage/examples/page" | sed 's/^ *//' >"$stage/examples/transcript"
  [ "$(tail -n 1 "$stage/examples/transcript")" = 1 ] || fail "the manual page shows no run of $tool_name that ends with 1"
  for run in complete failed; do
    rm -f "$stage/examples/kivo.exe"
    [ "$run" = failed ] || head -c $((tool_offset + tool_length)) /dev/urandom >"$stage/examples/kivo.exe"
    for example in readme script transcript; do
      case $example in
        readme) command=$readme ;;
        script) command=$script ;;
        transcript) command=$(sed -n 's/^\$ //p' "$stage/examples/transcript" | paste -sd';' -) ;;
      esac
      status=0
      (cd "$stage/examples" && PATH=$stage/examples/bin:$PATH exec sh -c "$command" >out 2>err </dev/null) ||
        status=$?
      case $example-$run in
        readme-complete) want_out="$(upper "$tool_output") written...
Done.
done" want_err="" ;;
        readme-failed) want_out="" want_err="Couldn't open KIVO.EXE." ;;
        script-complete) want_out="$(upper "$tool_output") written...
Done." want_err="" ;;
        script-failed) want_out="" want_err="Couldn't open KIVO.EXE.
no sound data" ;;
        transcript-complete) want_out=$(grep -v '^\$ ' "$stage/examples/transcript") want_err="" ;;
        transcript-failed) want_out=255 want_err="Couldn't open KIVO.EXE." ;;
      esac
      [ "$(cat "$stage/examples/out")" = "$want_out" ] && [ "$(cat "$stage/examples/err")" = "$want_err" ] ||
        fail "the $example example '$command', after a $run run, printed '$(cat "$stage/examples/out")' and" \
          "'$(cat "$stage/examples/err")', not '$want_out' and '$want_err'"
    done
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
