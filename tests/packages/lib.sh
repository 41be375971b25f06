# The package tests' shared library, which each of them sources with
#   . "$(dirname "$0")/lib.sh"
# It gives a folder of the test's own ($stage, removed when the test
# ends), the version ($version), the source tree ($source), and the checks
# below. `fail` ends the test. The programs, and what each prints, are
# those of the contract that the build wrote (cmake/contract.cmake), which
# each test reads with take_contract; `tools` names them.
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

# CONTRACT: reads the programs from the contract CONTRACT: sets `contract`
# to its path and `tools` to the programs' names, in its order.
take_contract() {
  contract=$1
  [ -s "$contract" ] || fail "there is no contract $contract"
  tools=$(awk '!/^#/ && $2 == "name" { print $1 }' "$contract" | tr '\n' ' ')
  [ -n "$tools" ] || fail "the contract $contract names no program"
}

# PROGRAM KEY: prints the text that the contract gives PROGRAM under KEY,
# each of its lines on a line of its own. Fails if there is none; so it is
# used as `var=$(said ...)`, whose failure ends the test.
said() {
  awk -v program="$1" -v key="$2" '!/^#/ && $1 == program && $2 == key { sub(/^[^ ]* [^ ]* /, ""); print }' \
    "$contract" >"$stage/said"
  [ -s "$stage/said" ] || fail "the contract gives $1 no $2"
  cat "$stage/said"
}

# Prints every line that the contract gives any program under a key that
# PATTERN (an awk pattern) matches, once each, in the contract's order.
said_by_all() {
  awk -v pattern="$1" '!/^#/ && $2 ~ pattern { sub(/^[^ ]* [^ ]* /, ""); if (!seen[$0]++) print }' "$contract"
}

# TEXT: prints the key under which the contract gives TEXT, and the line of
# the model (tools/messages.txt) that makes it.
from_model() {
  key=$(awk -v text="$1" '!/^#/ { line = $0; sub(/^[^ ]* [^ ]* /, "", line); if (line == text) { print $2; exit } }' \
    "$contract")
  echo "$key, $(model_line "$key" "$1")"
}

# KEY TEXT: prints where the model of the messages makes the line TEXT of
# KEY, as tools/messages.txt:LINE: the key's line that holds the text as it
# is, or else its first line, whose @COLUMN@ the contract fills in.
model_line() {
  awk -v key="$1" -v text="$2" '$1 == key { if (!first) first = FNR; if (index($0, text)) { found = FNR; exit } }
    END { line = found ? found : first; printf "tools/messages.txt%s\n", line ? ":" line : "" }' \
    "$source/tools/messages.txt"
}

# TEXT FILE...: prints where the source tree first holds TEXT among
# FILE..., each a file or a folder of the tree, as FILE:LINE, or nothing.
first_holding() {
  text=$1
  shift
  (cd "$source" && find "$@" -type f 2>/dev/null | LC_ALL=C sort |
    xargs awk -v text="$text" 'index($0, text) { print FILENAME ":" FNR; exit }')
}

# PROGRAM: sets tool_name, tool_output, tool_offset, tool_length and
# tool_game to those facts of the program PROGRAM, from the contract.
read_tool() {
  for column in name output offset length game; do
    value=$(said "$1" "$column")
    eval "tool_$column=\$value"
  done
  case $tool_offset$tool_length in
    *[!0-9]*) fail "the contract gives $1 an offset or a length that is not a number" ;;
  esac
}

# Prints each program's name, one a line, with PREFIX before it and SUFFIX
# after it.
each_tool() {
  for tool in $tools; do
    echo "${1-}$tool${2-}"
  done
}

upper() {
  echo "$1" | tr a-z A-Z
}

# PROGRAM KEY FILE: FILE must hold the lines that the contract gives
# PROGRAM under KEY, and no other. If not, fails with the first line that
# differs, and where each stands: the printed one in the code of the
# programs (tools/, extraction/, dos/), the contract's in its model.
same_lines() {
  said "$1" "$2" >"$stage/due"
  cmp -s "$stage/due" "$3" && return
  # The first line that differs; past both ends, the line ends differ.
  line=1
  last=$(($(wc -l <"$3") + $(wc -l <"$stage/due") + 1))
  while [ "$line" -lt "$last" ] && [ "$(sed -n "${line}p" "$3")" = "$(sed -n "${line}p" "$stage/due")" ]; do
    line=$((line + 1))
  done
  got=$(sed -n "${line}p" "$3")
  due=$(sed -n "${line}p" "$stage/due")
  at=
  [ -z "$got" ] || at=$(first_holding "$got" tools extraction dos)
  fail "$1 printed '$got'${at:+ ($at)}, where the contract gives '$due' ($(model_line "$2" "$due"))"
}

# FILE TEXT: prints where FILE, a file of the source tree, holds TEXT
# first, as FILE:LINE, or FILE if it does not hold it.
where() {
  at=$(first_holding "$2" "$1")
  echo "${at:-$1}"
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
# programs, and the manual page's text, read against the contract
# (reads_contract) and the programs PROGRAM... (explains_programs).
text_page() {
  crlf_text "$1"
  ! tr -d '\r\n' <"$1" | LC_ALL=C grep -q '[^ -~]' || fail "$(basename "$1") holds other characters than ASCII's"
  [ "$(tr -d '\r' <"$1" | wc -L)" -le 79 ] || fail "$(basename "$1") has lines of more than 79 columns"
  ! grep -Eiq 'cmake|apt-get|ctest|preset|lintian|workflow' "$1" || fail "$(basename "$1") speaks of building"
  grep -q "kivosnd $version" "$1" || fail "$(basename "$1") names no version $version"
  tr -d '\r' <"$1" >"$stage/text.page"
  page=$(basename "$1")
  shift
  reads_contract "$stage/text.page" "$page"
  explains_programs "$stage/text.page" "$page" "$@"
}

# PAGE TEXT: renders the manual page PAGE (perhaps gzipped) into TEXT as
# the text pages are made (packaging/textpage.cmake), with LF line ends:
# ragged lines, with no word broken, so that each line is read as the
# page gives it.
rendered() {
  zcat -f "$1" >"$stage/page.1"
  cmake -DGROFF="$(command -v groff)" -DPAGE="$stage/page.1" -DTEXT="$stage/page.crlf" \
    -P "$source/packaging/textpage.cmake" || fail "$(basename "$1") does not render"
  tr -d '\r' <"$stage/page.crlf" >"$2"
}

# PAGE SECTION: prints SECTION of the page PAGE, as text, but its heading.
section() {
  awk -v section="$2" '/^[^ ]/ { inside = $0 == section; next } inside' "$1"
}

# PAGE SECTION: prints the headings of the paragraphs of SECTION, a
# section of the page PAGE, as text, whose paragraphs are headed (EXIT
# STATUS, DIAGNOSTICS, FILES), one a line: the lines at the section's
# indent that begin a paragraph and that a line of its body, further in,
# follows at once; or, if the heading is too short for a line of its own,
# its first word, where the body begins on the heading's line. The
# indents are the section's own (groff 1.24 sets man pages further left).
headings() {
  section "$1" "$2" | awk '
    { lines[NR] = $0 }
    END {
      # The section'"'"'s indent, and its bodies'"'"', the next further in.
      base = body = -1
      for (i = 1; i <= NR; ++i)
        if (lines[i] ~ /[^ ]/ && match(lines[i], /^ */) && (base < 0 || RLENGTH < base)) base = RLENGTH
      for (i = 1; i <= NR; ++i)
        if (lines[i] ~ /[^ ]/ && match(lines[i], /^ */) && RLENGTH > base && (body < 0 || RLENGTH < body)) body = RLENGTH
      start = 1
      held = ""
      for (i = 1; i <= NR; ++i) {
        line = lines[i]
        if (line !~ /[^ ]/) { held = ""; start = 1; continue }
        match(line, /^ */)
        if (RLENGTH == base) {
          text = substr(line, base + 1)
          tag = text
          sub(/ .*/, "", tag)
          end = base + length(tag)
          if (start && end < body && substr(line, end + 1, body - end) ~ /^ +$/ && substr(line, body + 1, 1) != " ") {
            print tag
            start = 0
            continue
          }
          if (start || held != "") held = held text "\n"
        } else if (RLENGTH == body) {
          printf "%s", held
          held = ""
        } else {
          held = ""
        }
        start = 0
      }
    }'
}

# PAGE NAME: the manual page's text PAGE, as a text page reads or as
# rendered, read against the contract and the table. Its NAME, SYNOPSIS,
# its paragraphs of the programs and its FILES name each program, and no
# other. It shows the lines of a complete run, the window's prompt, the
# statuses, and every failure's line, as its heading in DIAGNOSTICS, as the
# contract gives them, and nothing else there. NAME names the page in the
# messages.
reads_contract() {
  template=man/kivosnd.1.in
  first=${tools%% *}
  # The names of the programs.
  names=$(section "$1" NAME | tr -s '\n ' '  ' | sed 's/^ *//; s/ - .*//')
  [ "$names" = "$(echo $tools | sed 's/ /, /g')" ] ||
    fail "$2's NAME names '$names', not the programs $tools ($(where "$template" ".SH NAME"))"
  [ "$(section "$1" SYNOPSIS | sed 's/^ *//' | grep . | tr '\n' ' ')" = "$tools" ] ||
    fail "$2's SYNOPSIS is not a line for each of the programs $tools ($(where "$template" ".SH SYNOPSIS"))"
  section "$1" DESCRIPTION | tr -s '\n ' '  ' >"$stage/description"
  # The paragraphs of the programs, each headed by its name, which the
  # body follows on the next line: "kivosnd", then "serves the first game".
  blocks=$(section "$1" DESCRIPTION | awk 'function indent(line) { match(line, /^ */); return RLENGTH }
    /^ +serves +the / && last ~ /^ +[^ ]+$/ && indent(last) < indent($0) { sub(/^ */, "", last); printf "%s ", last }
    { last = $0 }')
  [ "$blocks" = "$tools" ] || fail "$2's DESCRIPTION has paragraphs for ${blocks:-no program}, not for the" \
    "programs $tools ($(where "$template" "@page_blocks@"))"
  for tool in $tools; do
    read_tool "$tool"
    paragraph="$tool_name serves the $tool_game game. It copies the $tool_length bytes that begin at byte $tool_offset"
    paragraph="$paragraph of kivo.exe into $tool_output."
    grep -qF " $paragraph" "$stage/description" ||
      fail "$2 has no paragraph '$paragraph' ($(where "$template" "@page_blocks@"))"
  done
  # A complete run, as the first program's lines, and each other's that differ.
  section "$1" DESCRIPTION | sed -n '/on standard output,$/,/^$/p' | sed '1d;$d; s/^ *//' >"$stage/run.lines"
  said "$first" complete >"$stage/complete"
  cmp -s "$stage/complete" "$stage/run.lines" || fail "$2's DESCRIPTION shows a complete run as
$(cat "$stage/run.lines")
not as the contract gives $first's:
$(cat "$stage/complete")
($(where "$template" "on standard output,"))"
  others=""
  for tool in ${tools#"$first"}; do
    said "$tool" complete | { grep -vxF -f "$stage/complete" || true; } | paste -sd, - | sed 's/,/, /g' >"$stage/differ"
    [ ! -s "$stage/differ" ] || others="$others${others:+; }for $tool, $(cat "$stage/differ")"
  done
  [ -z "$others" ] || grep -qF "($others)." "$stage/description" ||
    fail "$2's DESCRIPTION does not say '($others).' of the other programs' runs ($(where "$template" "@page_other_runs@"))"
  # The statuses, in order.
  complete=$(said "$first" status.complete)
  failed=$(said "$first" status.failed)
  [ "$(headings "$1" "EXIT STATUS" | tr '\n' ' ')" = "$complete $failed " ] ||
    fail "$2's EXIT STATUS gives $(headings "$1" "EXIT STATUS" | tr '\n' ' '), not the contract's $complete and" \
      "$failed ($(where "$template" ".SH EXIT STATUS"))"
  # Each failure's line, once.
  said_by_all '^failure[.]' | LC_ALL=C sort >"$stage/failures"
  headings "$1" DIAGNOSTICS | LC_ALL=C sort >"$stage/diagnostics"
  LC_ALL=C comm -23 "$stage/failures" "$stage/diagnostics" >"$stage/unexplained"
  [ ! -s "$stage/unexplained" ] || fail "$2's DIAGNOSTICS explains no '$(head -n 1 "$stage/unexplained")'" \
    "($(from_model "$(head -n 1 "$stage/unexplained")")), which the contract gives ($(where "$template" ".SH DIAGNOSTICS"))"
  LC_ALL=C comm -13 "$stage/failures" "$stage/diagnostics" >"$stage/unknown"
  [ ! -s "$stage/unknown" ] || fail "$2's DIAGNOSTICS explains '$(head -n 1 "$stage/unknown")', which no program" \
    "prints ($(where "$template" "$(head -n 1 "$stage/unknown")"))"
  prompt=$(said "$first" prompt)
  section "$1" WINDOWS | grep -qx " *$prompt" ||
    fail "$2's WINDOWS does not show the prompt '$prompt' on a line of its own ($(where "$template" "@page_prompt@"))"
  # The files: kivo.exe, and each program's output.
  { echo kivo.exe; each_tool | while read -r tool; do said "$tool" output; done; } >"$stage/files"
  headings "$1" FILES | cmp -s "$stage/files" - ||
    fail "$2's FILES names $(headings "$1" FILES | tr '\n' ' '), not $(tr '\n' ' ' <"$stage/files")" \
      "($(where "$template" ".SH FILES"))"
}

# PAGE NAME PROGRAM...: the page's text PAGE explains each message that
# the programs' files PROGRAM... hold: each line in them that begins as a
# failure's line of the contract begins must be one of the contract's,
# which the page explains (reads_contract).
explains_programs() {
  page=$1 name=$2
  shift 2
  said_by_all '^failure[.]' >"$stage/failure.lines"
  for program in "$@"; do
    LC_ALL=C strings -a "$program" | awk -v file="$(basename "$program")" '
      NR == FNR { known[$0] = 1; split($0, word, " "); opening[word[1]] = 1; next }
      { split($0, word, " ") }
      (word[1] in opening) && !($0 in known) { print file " holds \047" $0 "\047" }' "$stage/failure.lines" -
  done >"$stage/unknown"
  [ ! -s "$stage/unknown" ] || fail "$(head -n 1 "$stage/unknown"), which is no line of the contract, so $name" \
    "does not explain it"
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
# where each must end as the contract says a complete run ends, and
# renders their pages in MAN1, which must read as the contract says.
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
    complete=$(said "$tool" status.complete)
    status=0
    (cd "$stage/run" && exec $target_runner "$1/$tool_name" >out 2>err </dev/null) || status=$?
    [ "$status" -eq "$complete" ] || fail "$tool_name exited with $status, not $complete: $(cat "$stage/run/err")"
    same_lines "$tool" complete "$stage/run/out"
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
    zcat -f "$file" | groff -man -ww -z 2>"$stage/groff.err"
    [ ! -s "$stage/groff.err" ] || fail "groff warns on $page.1: $(cat "$stage/groff.err")"
    zcat -f "$file" | grep -q "^\.TH KIVOSND 1 [0-9-]* \"kivosnd $version\"" || fail "$page.1 is not of version $version"
    rendered "$file" "$stage/page.txt"
    reads_contract "$stage/page.txt" "$page.1"
    explains_programs "$stage/page.txt" "$page.1" $(each_tool "$1/")
  done
}

# BIN PAGE: the shell examples that the README and the manual page PAGE
# give, run as written with the programs of BIN on PATH, after a complete
# run and after a failed one, where they must say what the documents say,
# with the lines and statuses of the contract.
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
  complete=$(said "$tool_name" status.complete)
  failed=$(said "$tool_name" status.failed)
  lines=$(said "$tool_name" complete)
  missing=$(said "$tool_name" failure.open)
  readme=$(sed -n 's/^- a Linux shell: `\(.*\)`$/\1/p' "$source/README.md")
  [ -n "$readme" ] || fail "README.md gives no Linux shell example"
  MAN_DISABLE_SECCOMP=1 MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$2" 2>/dev/null >"$stage/examples/page"
  powershell=".\\$tool_name.exe; if (\$LASTEXITCODE -eq $complete) { \"done\" }"
  readme_powershell=$(sed -n 's/^- PowerShell: `\(.*\)`$/\1/p' "$source/README.md")
  [ "$readme_powershell" = "$powershell" ] ||
    fail "README.md's PowerShell example is '$readme_powershell', not '$powershell' ($(where README.md "- PowerShell:"))"
  page_powershell=$(awk 'found && NF { sub(/^ +/, ""); print; exit } /^ *In PowerShell:$/ { found = 1 }' \
    "$stage/examples/page")
  [ "$page_powershell" = "$powershell" ] ||
    fail "the manual page's PowerShell example reads '$page_powershell', not '$powershell'"
  # The manual page's example of a script, the first line after the one
  # that introduces it, and its transcript of a run, from the command to
  # the status.
  script=$(awk 'found && NF { sub(/^ +/, ""); print; exit } /only status [0-9]+ is a complete run:$/ { found = 1 }' \
    "$stage/examples/page")
  [ -n "$script" ] || fail "the manual page gives no shell script example"
  script_says=$(echo "$script" | sed -n 's/.*echo "\([^"]*\)".*/\1/p')
  sed -n "/^ *\$ $tool_name\$/,/^ *[0-9]*\$/p" "$stage/examples/page" | sed 's/^ *//' >"$stage/examples/transcript"
  [ "$(tail -n 1 "$stage/examples/transcript")" = "$complete" ] ||
    fail "the manual page shows no run of $tool_name that ends with $complete"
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
        readme-complete) want_out="$lines
done" want_err="" ;;
        readme-failed) want_out="" want_err=$missing ;;
        script-complete) want_out=$lines want_err="" ;;
        script-failed) want_out="" want_err="$missing
$script_says" ;;
        transcript-complete) want_out=$(grep -v '^\$ ' "$stage/examples/transcript") want_err="" ;;
        transcript-failed) want_out=$failed want_err=$missing ;;
      esac
      [ "$(cat "$stage/examples/out")" = "$want_out" ] && [ "$(cat "$stage/examples/err")" = "$want_err" ] ||
        fail "the $example example '$command', after a $run run, printed '$(cat "$stage/examples/out")' and" \
          "'$(cat "$stage/examples/err")', not '$want_out' and '$want_err'"
    done
  done
  # The transcript's lines are the contract's.
  [ "$(grep -v '^\$ ' "$stage/examples/transcript" | sed '$d')" = "$lines" ] ||
    fail "the manual page's transcript of $tool_name shows lines that are not the contract's: $lines"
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
