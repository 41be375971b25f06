#ifndef TESTS_HOST_H
#define TESTS_HOST_H

// Programs run on the system that runs the suite: Linux, natively or under
// qemu-user, or Windows, under wine.

#include "workdir.h"

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

/// What a line feed in a message becomes on its way to a file.
#ifdef _WIN32
inline const std::string line_end = "\r\n";
#else
inline const std::string line_end = "\n";
#endif

/// A new file takes its name as spelled.
inline constexpr bool upper_case_names = false;

/// The file of a program, by its name.
inline std::string program_file(const std::string &program)
{
    return program + EXE_SUFFIX;
}

/// Runs `exe`, in the current directory, with `args` on its command line,
/// with `as` before it (setpriv, for another user); its standard output and
/// error go to files, its input is empty.
inline result run_program(const std::string &exe, const std::string &args, const std::string &as)
{
#ifdef _WIN32
    const std::string command = as + exe + args + " >run.out 2>run.err";
    const int status = std::system(command.c_str());
#else
    const std::string command = as + TOOL_RUNNER "./" + exe + args + " >run.out 2>run.err </dev/null";
    const int wait = std::system(command.c_str());
    const int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
#endif
    return {status, read_file("run.out"), read_file("run.err")};
}

#endif
