#ifndef TESTS_MACHINE_H
#define TESTS_MACHINE_H

// The machine that runs the suite's programs, each behind a header of its
// own that gives `line_end`, `upper_case_names`, `program_file` and
// `run_program`.
#if defined(KIVO_DOS_TEST)
#include "dos/machine.h"
#else
#include "host.h"
#endif

#endif
