// DOSRUN [/C] ERRFILE STATUSFILE PARAGRAPHS PROGRAM [ARGS]
//
// A test helper for DOS, whose shell cannot redirect standard error and,
// but for FreeCOM, cannot tell a status but by IF ERRORLEVEL: runs PROGRAM
// with ARGS, its standard error in ERRFILE, and ends with the status that
// PROGRAM ended with, which it also writes into STATUSFILE, in decimal, as
// it writes its own status (250 to 254, 249) where it could not run
// PROGRAM or PROGRAM left a Ctrl-C behind. PARAGRAPHS, when not 0, is all the memory
// (in 16-byte paragraphs) left free for PROGRAM and the copy of the
// environment that DOS makes for it: one block, with an allocated block
// right after it, as a DOS that is short of memory would have it. With /C,
// Ctrl-C is pressed while PROGRAM writes its first file: its first write
// to a handle past the standard five finds a Ctrl-C in the BIOS keyboard
// buffer, where DOS looks for one; a Ctrl-C that no one took ends DOSRUN
// with 249.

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

// Frees a block that DOS allocated, which DOS names by its segment in ES.
bool release(std::uint16_t segment)
{
    bool failed;
    std::uint16_t ax = 0x4900;
    asm volatile("mov %2, %%es\n\tint $0x21\n\tpush %%ds\n\tpop %%es"
                 : "=@ccc"(failed), "+a"(ax)
                 : "r"(segment)
                 : "memory");
    return !failed;
}

// The hook of int 21h that presses Ctrl-C: a ^C with its scan code goes
// in at the tail of the BIOS keyboard buffer, at 0040:001E-003D, once, and
// the call goes on to DOS.
extern "C" std::uint32_t dos_vector;
extern "C" void press_ctrl_c();
asm(R"(
        .pushsection .text
        .code16
press_ctrl_c:
        cmp     $0x40, %ah
        jne     1f
        cmp     $5, %bx
        jb      1f
        cmpb    $0, %cs:pressed
        jne     1f
        movb    $1, %cs:pressed
        push    %ds
        push    %si
        push    %ax
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     0x1c, %si
        movw    $0x2e03, (%si)
        add     $2, %si
        cmp     $0x3e, %si
        jb      2f
        mov     $0x1e, %si
2:      mov     %si, 0x1c
        pop     %ax
        pop     %si
        pop     %ds
1:      ljmp    *%cs:dos_vector
        .section .data
dos_vector:
        .long   0
pressed:
        .byte   0
        .popsection
        .code16gcc
)");

// Puts `handler`, a far pointer, into interrupt vector `n`, with
// interrupts off, and gives back what was there.
std::uint32_t swap_vector(std::uint8_t n, std::uint32_t handler)
{
    std::uint32_t old;
    asm volatile("cli\n\t"
                 "xor %%ax, %%ax\n\t"
                 "mov %%ax, %%es\n\t"
                 "mov %%es:(%%bx), %%eax\n\t"
                 "mov %%edx, %%es:(%%bx)\n\t"
                 "push %%ds\n\t"
                 "pop %%es\n\t"
                 "sti"
                 : "=&a"(old)
                 : "b"(n * 4), "d"(handler)
                 : "memory");
    return old;
}

// Whether the BIOS keyboard buffer holds a key: its head and tail differ.
bool key_waiting()
{
    std::uint16_t head, tail;
    asm volatile("push %%ds\n\t"
                 "mov $0x40, %%ax\n\t"
                 "mov %%ax, %%ds\n\t"
                 "mov 0x1a, %0\n\t"
                 "mov 0x1c, %1\n\t"
                 "pop %%ds"
                 : "=r"(head), "=r"(tail)
                 :
                 : "ax");
    return head != tail;
}

struct __attribute__((packed)) exec_block {
    std::uint16_t environment; // 0: a copy of ours
    std::uint16_t tail, tail_segment;
    std::uint16_t fcb1, fcb1_segment;
    std::uint16_t fcb2, fcb2_segment;
};

unsigned char tail[128];
unsigned char fcbs[2][37];

// Gives back `status`, once it is written into the file named `name`.
int report(const char *name, int status)
{
    char text[5];
    std::size_t n = 0;
    for (int place = 100; place > 0; place /= 10)
        if (status >= place || place == 1)
            text[n++] = static_cast<char>('0' + status / place % 10);
    text[n++] = '\r';
    text[n++] = '\n';
    if (std::FILE *file = std::fopen(name, "wb")) {
        std::fwrite(text, 1, n, file);
        std::fclose(file);
    }
    return status;
}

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
    const bool ctrl_c = errfile[0] == '/' && (errfile[1] == 'C' || errfile[1] == 'c') && errfile[2] == '\0';
    if (ctrl_c)
        errfile = next_word(at);
    const char *statusfile = next_word(at);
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
        return report(statusfile, 250);
    dos_regs force{0x4600, err->handle, 2, 0};
    if (!dos(force))
        return report(statusfile, 251);
    std::fclose(err);

    // A .COM program holds all free memory; keep 64 KiB, where the stack is.
    dos_regs shrink{0x4A00, 0x1000, 0, 0};
    if (!dos(shrink))
        return report(statusfile, 252);
    if (paragraphs != 0) {
        // The block to leave, taken first, so that what DOS allocates next
        // lies after it; then every other free block, however small, as
        // long as DOS has one (asked for more than there is, it says how
        // much the largest block has); then the block goes back.
        dos_regs left{0x4800, paragraphs, 0, 0};
        if (!dos(left))
            return report(statusfile, 253);
        for (;;) {
            dos_regs largest{0x4800, 0xFFFF, 0, 0};
            dos(largest);
            if (largest.bx == 0)
                break;
            dos_regs take{0x4800, largest.bx, 0, 0};
            if (!dos(take))
                return report(statusfile, 253);
        }
        if (!release(left.ax))
            return report(statusfile, 253);
    }

    const std::uint16_t segment = own_segment();
    exec_block block{0, dos_offset(tail), segment, dos_offset(fcbs[0]), segment,
                     dos_offset(fcbs[1]), segment};
    dos_regs exec{0x4B00, dos_offset(&block), 0, dos_offset(program)};
    if (ctrl_c)
        dos_vector = swap_vector(0x21, static_cast<std::uint32_t>(segment) << 16 |
                                           dos_offset(reinterpret_cast<const void *>(press_ctrl_c)));
    const bool ran = dos(exec);
    if (ctrl_c)
        swap_vector(0x21, dos_vector);
    if (!ran)
        return report(statusfile, 254);
    if (ctrl_c && key_waiting())
        return report(statusfile, 249);
    // The status that PROGRAM ended with.
    dos_regs status{0x4D00, 0, 0, 0};
    dos(status);
    return report(statusfile, status.ax & 0xFF);
}
