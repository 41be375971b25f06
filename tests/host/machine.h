#ifndef TESTS_HOST_MACHINE_H
#define TESTS_HOST_MACHINE_H

// How the Linux suite runs a program: on the system that runs the suite,
// natively or, for another processor, under qemu-user.

#include "case_folder.h"

#include <cstdlib>
#include <sys/wait.h>

/// What a line feed in a message becomes on its way to a file.
inline const std::string line_end = "\n";

/// A new file takes its name as spelled.
inline constexpr bool upper_case_names = false;

/// A name may hold any character, in UTF-8, so the cases of names that
/// are not ASCII run here.
#define MACHINE_HOLDS_UNICODE_NAMES

/// The file of a program, by its name.
inline std::string program_file(const std::string &name)
{
    return name + EXE_SUFFIX;
}

/// Runs `exe` in the current directory, with `args` on its command line
/// and `as` before it (setpriv, to run it as another user). Its standard
/// input is empty, and its standard output and error go to files.
inline result run_program(const std::string &exe, const std::string &args, const std::string &as)
{
    const std::string command = as + PROGRAM_RUNNER "./" + exe + args + " >run.out 2>run.err </dev/null";
    const int wait = std::system(command.c_str());
    const int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return {status, read_file("run.out"), read_file("run.err")};
}

#endif
