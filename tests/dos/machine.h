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

#include <sstream>

/// The least free memory, in paragraphs, that a run of `program` completes
/// in here: the figure of this machine's column in doc/DOS.md's table,
/// which the suite holds the programs and the document to.
inline unsigned least_paragraphs(const std::string &program)
{
#if defined(KIVO_MSDOS)
    const std::size_t column = 5;
#elif defined(KIVO_FREEDOS)
    const std::size_t column = 4;
#else
    const std::size_t column = 3;
#endif
    std::istringstream doc(read_file(DOS_DOC));
    const std::string row = "| `" + program_file(program) + "` |";
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind(row, 0) != 0)
            continue;
        // Column n is what stands after the row's nth bar.
        std::istringstream cells(line);
        std::string cell, digits;
        for (std::size_t n = 0; n <= column && std::getline(cells, cell, '|'); ++n)
            ;
        for (char c : cell)
            if (std::isdigit(static_cast<unsigned char>(c)))
                digits += c;
        if (digits.empty() || std::stoul(digits) % 16 != 0)
            break;
        return static_cast<unsigned>(std::stoul(digits) / 16);
    }
    ADD_FAILURE() << DOS_DOC << " gives " << program << " no figure in whole paragraphs in column " << column;
    return 0;
}

/// Runs `exe`, in the case's folder, with `args` on its command line,
/// through DOSRUN.
inline result run_program(const std::string &exe, const std::string &args, const std::string &as)
{
    return run_dos({dosrun(exe + args)}, as);
}

#endif
