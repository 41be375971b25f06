#!/bin/sh
# Usage: zip_test.sh BUILD_DIR|FILE.zip TOOL...
#
# The Windows .zip, made by cpack from BUILD_DIR or given: one folder that
# holds the programs, README.txt, EXTRACT.BAT and LICENSE.txt, and nothing
# else. The texts must have CR LF line ends, README.txt must be the plain
# text page that Notepad shows as it is, and each program must carry its
# version resource and import nothing that the first 64-bit Windows lacks.
# The programs are TOOL..., each named by its facts (see take_tools in
# lib.sh).
. "$(dirname "$0")/lib.sh"
[ $# -ge 2 ] || fail "usage: zip_test.sh BUILD_DIR|FILE.zip TOOL..."
zip=$(package "$1" ZIP zip)
shift
take_tools "$@"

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
text_page "$folder/README.txt" $(each_tool "$folder/" .exe)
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
