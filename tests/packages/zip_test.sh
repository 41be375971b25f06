#!/bin/sh
# Usage: zip_test.sh BUILD_DIR|FILE.zip ZIP FORMAT TRIPLET CONTRACT
#
# A Windows .zip, made by cpack from BUILD_DIR or given, of the row of
# cmake/windows.tsv whose facts are ZIP (the end of its name), FORMAT (its
# programs' format, as objdump names it) and TRIPLET (its compiler's, whose
# objdump reads them): one folder that holds the programs, README.txt,
# EXTRACT.BAT and LICENSE.txt, and nothing else. The texts must have CR LF
# line ends, README.txt must be the plain text page that Notepad shows as
# it is, and each program must be of the row's processor, carry the
# version resource of its own program, and ask for nothing that Windows 7
# lacks. The programs are those of the contract CONTRACT.
. "$(dirname "$0")/lib.sh"
[ $# -eq 5 ] || fail "usage: zip_test.sh BUILD_DIR|FILE.zip ZIP FORMAT TRIPLET CONTRACT"
zip=$(package "$1" ZIP zip)
end=$2 format=$3 objdump=$4-objdump windres=$4-windres
take_contract "$5"

folder=kivosnd-$version-$end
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
# What Windows shows in the properties of each program, and what Windows
# it needs. Windows 7 (version 6.1) refuses a program whose header asks for
# a newer one, or that imports a DLL or a function that it lacks. The
# programs import from KERNEL32.dll and msvcrt.dll alone, which every
# Windows has: no runtime DLL of the compiler. The 32-bit start-up code
# asks whether the compiler's libgcc_s_dw2-1.dll is already loaded
# (GetModuleHandleA), and only then takes it (LoadLibraryA,
# GetProcAddress, FreeLibrary), so it never loads one from the folder.
for program in $(each_tool); do
  carries_version "$folder/$program.exe" "$program"
  $objdump -f "$folder/$program.exe" >"$stage/header"
  grep -q "file format $format\$" "$stage/header" ||
    fail "$program.exe is not $format: $(sed -n 's/.*file format //p' "$stage/header")"
  $objdump -p "$folder/$program.exe" >"$stage/private"
  awk '$1 ~ /^(Major|Minor)(OSystem|Subsystem)Version$/ { version[$1] = $2 }
       END {
         for (field in version) if (field ~ /^Major/) {
           minor = version["Minor" substr(field, 6)]
           if (version[field] * 100 + minor > 601) print "asks for Windows " version[field] "." minor " in " field
         }
         if (length(version) != 4) print "has no version fields"
       }' "$stage/private" >"$stage/asks"
  [ ! -s "$stage/asks" ] || fail "$program.exe $(cat "$stage/asks"), which Windows 7 (6.1) refuses"
  awk '/DLL Name:/ { dll = $3; print "dll " dll } dll == "KERNEL32.dll" && /^\t[0-9a-f]+\t/ { print $3 }' \
    "$stage/private" | sort >"$stage/imports"
  printf '%s\n' DeleteCriticalSection EnterCriticalSection FlushConsoleInputBuffer FreeLibrary GetConsoleMode \
    GetConsoleProcessList GetLastError GetModuleHandleA GetProcAddress GetStartupInfoA GetStdHandle \
    InitializeCriticalSection LeaveCriticalSection LoadLibraryA ReadConsoleInputW SetUnhandledExceptionFilter \
    Sleep TlsGetValue VirtualProtect VirtualQuery __C_specific_handler "dll KERNEL32.dll" "dll msvcrt.dll" |
    sort | comm -13 - "$stage/imports" >"$stage/newer"
  [ ! -s "$stage/newer" ] || fail "$program.exe imports $(sed 's/^dll //' "$stage/newer" | tr '\n' ' ')"
  # What Windows shows in the program's properties, as the row's windres
  # reads its version resource back: the program's own values.
  $windres -i "$folder/$program.exe" -O rc >"$stage/resource.rc" || fail "$windres cannot read $program.exe's resources"
  sed -n 's/^ *VALUE "\([A-Za-z]*\)", "\(.*\)"$/\1=\2/p' "$stage/resource.rc" | LC_ALL=C sort >"$stage/values"
  description=$(said "$program" description)
  LC_ALL=C sort >"$stage/want" <<EOF
FileDescription=$description
FileVersion=$version
InternalName=$program
LegalCopyright=$(grep '^Copyright ' "$source/LICENSE")
OriginalFilename=$program.exe
ProductName=kivosnd
ProductVersion=$version
EOF
  cmp -s "$stage/want" "$stage/values" || fail "$program.exe's version resource says
$(cat "$stage/values")
not
$(cat "$stage/want")"
  grep -q "^ FILEVERSION $(echo "$version" | sed 's/\./, /g'), 0\$" "$stage/resource.rc" ||
    fail "$program.exe's version resource is not of version $version: $(grep FILEVERSION "$stage/resource.rc")"
done
