#!/bin/sh
# Usage: console_window_test.sh WINE_USER WINE_HOME TOOLS_DIR OWNCONSOLE CONTRACT
#
# Runs each program of the contract CONTRACT as Explorer starts it, in a
# console window of its own: under wine's wineconsole, on an Xvfb
# display. After a complete run and after a failure, the program must
# still be there seconds later, waiting for a key, and a key (sent by
# xdotool) must end it with the run's status. Started by a batch file in
# a console window, it shares that console and must end at once. Started
# by a program with no console (OWNCONSOLE), which gives it a console of
# its own, it waits too, after a complete run and after a failure, with
# the run's lines and then the prompt on its screen; unless its input is
# not the console (< NUL), or its output goes to a file, as when a
# front-end reads it; then it must end at once, and the file must hold its
# lines alone. The lines, the prompt and the statuses are the contract's.
#
# WINE_HOME is a wine prefix of this test's own, made on its first run.
# Wine draws every window of a prefix through the desktop of the prefix's
# first process. If that process had no display, as the suite's other
# programs have none, wineconsole's window gets no console.
set -eu
[ $# -eq 5 ] || { echo "usage: console_window_test.sh WINE_USER WINE_HOME TOOLS_DIR OWNCONSOLE CONTRACT" >&2; exit 1; }
wine_user=$1
home=$2
tools=$3
ownconsole=$4
contract=$5
work=$(mktemp -d)
chmod 755 "$work"
xvfb=
# A case that fails part way leaves its program waiting in its window, so
# the exit ends wine's server too. Nothing in the trap may stop it half
# way: wineserver -k fails if no server is left.
trap '[ ! -d "$home/prefix" ] || "$wine_user" "$home" wineserver -k 2>/dev/null || true
      [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
      rm -rf "$work"' EXIT

fail() {
  echo "console_window_test: $*" >&2
  exit 1
}

# PROGRAM KEY: prints the contract's text of KEY for PROGRAM, a line each,
# with CR LF line ends, as the program writes them, if CRLF is yes.
said() {
  awk -v program="$1" -v key="$2" -v crlf="${3-}" '!/^#/ && $1 == program && $2 == key {
    sub(/^[^ ]* [^ ]* /, ""); printf "%s%s\n", $0, crlf == "yes" ? "\r" : "" }' "$contract" >"$work/said"
  [ -s "$work/said" ] || fail "the contract gives $1 no $2"
  cat "$work/said"
}
# SHOWN WANTED: fails unless the file SHOWN holds the lines of the file
# WANTED, and says where the first that it lacks is made: in the model of
# the messages, if it is there as it is, and in the programs' code.
same_lines() {
  cmp -s "$2" "$1" && return
  missing=$(grep -vxF -f "$1" "$2" | head -n 1 || true)
  at=
  [ -z "$missing" ] || at=$(cd "$source" && find tools/messages.txt tools extraction -type f | LC_ALL=C sort -u |
    xargs awk -v text="$missing" 'index($0, text) { printf "%s%s:%d", places++ ? " " : "", FILENAME, FNR; nextfile }')
  fail "$what showed
$(cat "$1")
not
$(cat "$2")${missing:+
lacking '$missing'${at:+ ($at)}}"
}
source=$(cd "$(dirname "$0")/../.." && pwd)
programs=$(awk '!/^#/ && $2 == "name" { print $1 }' "$contract")
[ -n "$programs" ] || fail "the contract $contract names no program"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -ac 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export WINEDEBUG=-all
if [ ! -d "$home/prefix" ]; then
  "$wine_user" "$home" wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot: $(cat "$work/wineboot.log")"
  "$wine_user" "$home" wineserver -w
fi
DISPLAY=:$(cat "$work/display")
export DISPLAY

# NAME SOURCE STATUS: runs the program $tool in a folder of its own, with
# a kivo.exe long enough for it if SOURCE is yes, and expects STATUS.
run_case() {
  dir=$work/$tool-$1
  mkdir "$dir"
  # The program may run as another user (see wine-user), who must write here.
  chmod 777 "$dir"
  cp "$tools/$tool.exe" "$dir/"
  [ "$2" = no ] || head -c $((offset + length)) /dev/urandom >"$dir/kivo.exe"
  (
    cd "$dir"
    status=0
    "$wine_user" "$home" wineconsole "$tool.exe" || status=$?
    echo "$status" >"$dir/status"
  ) &
  # A complete run shows itself by its output. A failure writes nothing,
  # so the case waits for its window instead.
  shown=
  for _ in $(seq 600); do
    if [ "$2" = yes ]; then
      [ -f "$dir/$output" ] && [ "$(wc -c <"$dir/$output")" -eq "$length" ] && shown=yes && break
    else
      xdotool search --name "$tool" >/dev/null 2>&1 && shown=yes && break
    fi
    sleep 0.1
  done
  [ -n "$shown" ] || fail "$tool $1: $([ "$2" = yes ] && echo "no whole $output" || echo "no window") within a minute"
  sleep 5
  [ ! -e "$dir/status" ] || fail "$tool $1: the window closed without a key, with status $(cat "$dir/status")"
  [ "$2" = yes ] || [ ! -e "$dir/$output" ] || fail "$tool $1: a failed run wrote $output"
  # The program ignores a key pressed before its question, so the case
  # presses keys until the program ends.
  for _ in $(seq 60); do
    [ -e "$dir/status" ] && break
    # There is no window manager, so the key goes where the pointer is.
    xdotool search --limit 1 --name "$tool" mousemove --window %1 20 20 key Return >/dev/null 2>&1 || true
    sleep 0.5
  done
  [ -e "$dir/status" ] || fail "$tool $1: still waiting after a minute of keys"
  [ "$(cat "$dir/status")" = "$3" ] || fail "$tool $1: ended with status $(cat "$dir/status"), not $3"
}

# NAME SOURCE STATUS COMMAND...: runs COMMAND under wine in a folder of its
# own, which holds the program $tool, a kivo.exe long enough for it if
# SOURCE is yes, OWNCONSOLE, and RUN.BAT, which runs the program. COMMAND
# must end with STATUS within 30 s, with no key pressed.
run_unheld() {
  name=$1 with_source=$2 want=$3
  shift 3
  dir=$work/$tool-$name
  mkdir "$dir"
  chmod 777 "$dir"
  cp "$tools/$tool.exe" "$ownconsole" "$dir/"
  [ "$with_source" = no ] || head -c $((offset + length)) /dev/urandom >"$dir/kivo.exe"
  printf '@%s.exe\r\n' "$tool" >"$dir/RUN.BAT"
  (
    cd "$dir"
    status=0
    timeout 30 "$wine_user" "$home" "$@" || status=$?
    echo "$status" >"$dir/status"
  )
  [ "$(cat "$dir/status")" = "$want" ] || fail "$tool $name: ended with status $(cat "$dir/status"), not $want"
  if [ "$with_source" = yes ]; then
    [ -f "$dir/$output" ] && [ "$(wc -c <"$dir/$output")" -eq "$length" ] || fail "$tool $name: no whole $output"
  fi
}

owncon=$(basename "$ownconsole")
for tool in $programs; do
  output=$(said "$tool" output)
  offset=$(said "$tool" offset)
  length=$(said "$tool" length)
  complete=$(said "$tool" status.complete)
  failed=$(said "$tool" status.failed)
  run_case complete yes "$complete"
  run_case failure no "$failed"
  run_unheld batch_in_console yes "$complete" wineconsole cmd /c RUN.BAT
  # OWNCONSOLE /HELD SCREEN ends with the program's status if the program
  # was still waiting for a key after 5 s, waited on through a click, a
  # released key and the focus going and coming back, and ended on the key
  # that it then pressed. SCREEN is its console's text as it waited: the
  # run's lines, then the prompt.
  for run in complete failure; do
    if [ "$run" = complete ]; then
      run_unheld "own_console_$run" yes "$complete" "$owncon" /HELD screen.txt "$tool.exe"
      said "$tool" complete >"$work/shown"
    else
      run_unheld "own_console_$run" no "$failed" "$owncon" /HELD screen.txt "$tool.exe"
      said "$tool" failure.open >"$work/shown"
    fi
    said "$tool" prompt >>"$work/shown"
    what="$tool own_console_$run: its window" same_lines "$dir/screen.txt" "$work/shown"
  done
  # OWNCONSOLE /TYPED is /HELD with Return pressed before the program
  # runs, which must not answer the window's question.
  run_unheld own_console_typed_ahead yes "$complete" "$owncon" /TYPED "$tool.exe"
  run_unheld own_console_input_nul yes "$complete" "$owncon" /NUL "$tool.exe"
  run_unheld own_console_output_to_file yes "$complete" "$owncon" /OUT printed.txt "$tool.exe"
  said "$tool" complete yes >"$work/printed"
  what="$tool own_console_output_to_file: its file" same_lines "$dir/printed.txt" "$work/printed"
done
