#ifndef TESTS_DOS_MACHINE_H
#define TESTS_DOS_MACHINE_H

// How the DOS suite runs a program: in DOSBox (dosbox.h), or on a DOS
// kernel in a PC that QEMU emulates (pc.h, where KIVO_DOS_PC is set).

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
