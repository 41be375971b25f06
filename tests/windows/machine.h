#ifndef TESTS_WINDOWS_MACHINE_H
#define TESTS_WINDOWS_MACHINE_H

// How the Windows suite runs a program: the suite itself runs under wine,
// and starts each program through cmd, as a user at a command prompt does.

#include "case_folder.h"

#include <cstdlib>

/// A text stream writes a line feed as CR LF.
inline const std::string line_end = "\r\n";

/// A new file takes its name as spelled.
inline constexpr bool upper_case_names = false;

/// A name may hold any character, so the cases of names that are not
/// ASCII run here.
#define MACHINE_HOLDS_UNICODE_NAMES

/// The file of a program, by its name: NAME.exe.
inline std::string program_file(const std::string &name)
{
    return name + EXE_SUFFIX;
}

/// Runs `exe` in the current directory, with `args` on its command line.
/// Its standard output and error go to files. `as` is always empty here:
/// the whole suite already runs as a user whom read-only files stop.
inline result run_program(const std::string &exe, const std::string &args, const std::string &as)
{
    const std::string command = as + exe + args + " >run.out 2>run.err";
    const int status = std::system(command.c_str());
    return {status, read_file("run.out"), read_file("run.err")};
}

#endif
