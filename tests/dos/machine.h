#ifndef TESTS_DOS_MACHINE_H
#define TESTS_DOS_MACHINE_H

// DOS programs run in DOSBox, or on a DOS kernel in a PC that QEMU
// emulates (KIVO_DOS_PC), each behind a header of its own that gives
// `run_dos`.

#if defined(KIVO_DOS_PC)
#include "pc.h"
#else
#include "dosbox.h"
#endif

/// Runs `exe`, in the case's folder, with `args` on its command line,
/// through DOSRUN.
inline result run_program(const std::string &exe, const std::string &args, const std::string &as)
{
    return run_dos({dosrun(exe + args)}, as);
}

#endif
