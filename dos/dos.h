// The one way into DOS, for the C library calls of this layer and for the
// test helper, which needs services that the programs do not.
#ifndef DOS_DOS_H
#define DOS_DOS_H

#include <cstdint>

struct dos_regs {
    std::uint16_t ax, bx, cx, dx;
};

/// Calls int 21h with the registers in `r` and leaves DOS's results there.
/// False where DOS reports an error, by setting carry; its code is in ax.
bool dos(dos_regs &r);

/// The offset of `p` in the program's one segment, which DOS takes as a
/// pointer in DS or ES.
std::uint16_t dos_offset(const void *p);

#endif
