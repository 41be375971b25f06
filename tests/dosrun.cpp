// DOSRUN ERRFILE PARAGRAPHS PROGRAM [ARGS]
//
// A test helper for DOS, whose shell cannot redirect standard error: runs
// PROGRAM with ARGS, its standard error in ERRFILE, and ends with the
// status that PROGRAM ended with. PARAGRAPHS, when not 0, is how much
// memory (in 16-byte paragraphs) is left free for PROGRAM to load into.

#include "dos.h"

#include <cstdint>
#include <cstdio>

namespace {

// The one segment of a .COM program, which its PSP begins.
std::uint16_t own_segment()
{
    std::uint16_t cs;
    asm("mov %%cs, %0" : "=r"(cs));
    return cs;
}

// The next word of a command tail, NUL-terminated in place.
char *next_word(char *&at)
{
    while (*at == ' ' || *at == '\t')
        ++at;
    char *word = at;
    while (*at != ' ' && *at != '\t' && *at != '\r')
        ++at;
    if (*at != '\r')
        *at++ = '\0';
    else
        *at = '\0';
    return word;
}

struct __attribute__((packed)) exec_block {
    std::uint16_t environment; // 0: a copy of ours
    std::uint16_t tail, tail_segment;
    std::uint16_t fcb1, fcb1_segment;
    std::uint16_t fcb2, fcb2_segment;
};

unsigned char tail[128];
unsigned char fcbs[2][37];

} // namespace

int main()
{
    // The PSP holds the command tail at 0x80: its length, the text, a CR.
    const char *psp;
    asm("mov $0x80, %0" : "=r"(psp));
    char line[128];
    const int length = psp[0] & 0x7F;
    for (int i = 0; i < length; ++i)
        line[i] = psp[i + 1];
    line[length] = '\r';
    char *at = line;
    const char *errfile = next_word(at);
    std::uint16_t paragraphs = 0;
    for (const char *digit = next_word(at); *digit >= '0' && *digit <= '9'; ++digit)
        paragraphs = static_cast<std::uint16_t>(paragraphs * 10 + (*digit - '0'));
    const char *program = next_word(at);
    // The rest of the line is PROGRAM's tail, after a space, as the shell
    // hands it on.
    std::uint8_t n = 0;
    if (*at != '\0') {
        tail[++n] = ' ';
        for (; *at != '\r'; ++at)
            tail[++n] = *at;
    }
    tail[0] = n;
    tail[n + 1] = '\r';

    // Handle 2 becomes a copy of ERRFILE's handle, which then goes.
    std::FILE *err = std::fopen(errfile, "wb");
    if (err == nullptr)
        return 250;
    dos_regs force{0x4600, err->handle, 2, 0};
    if (!dos(force))
        return 251;
    std::fclose(err);

    // A .COM program holds all free memory; keep 64 KiB, where the stack is.
    dos_regs shrink{0x4A00, 0x1000, 0, 0};
    if (!dos(shrink))
        return 252;
    if (paragraphs != 0) {
        // Asked for more than there is, DOS says how much the largest block has.
        dos_regs largest{0x4800, 0xFFFF, 0, 0};
        dos(largest);
        // Each block costs a paragraph of its own for DOS's header.
        if (largest.bx > paragraphs + 1) {
            dos_regs take{0x4800, static_cast<std::uint16_t>(largest.bx - paragraphs - 1), 0, 0};
            if (!dos(take))
                return 253;
        }
    }

    const std::uint16_t segment = own_segment();
    exec_block block{0, dos_offset(tail), segment, dos_offset(fcbs[0]), segment,
                     dos_offset(fcbs[1]), segment};
    dos_regs exec{0x4B00, dos_offset(&block), 0, dos_offset(program)};
    if (!dos(exec))
        return 254;
    // The status that PROGRAM ended with.
    dos_regs status{0x4D00, 0, 0, 0};
    dos(status);
    return status.ax & 0xFF;
}
