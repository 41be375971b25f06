// The one way into DOS. The layer's C library calls use it, and so does the
// test helper DOSRUN, which needs services that the programs do not. The
// tests use the service names to read what DOSRUN logs of the programs'
// calls.
#ifndef DOS_DOS_H
#define DOS_DOS_H

#include <cstdint>

/// DOS's int 21h services, by the number that goes into AH.
enum class dos_service : std::uint8_t {
    version = 0x30,
    create_file = 0x3C,
    open_file = 0x3D,
    close_file = 0x3E,
    read_file = 0x3F,
    write_file = 0x40,
    delete_file = 0x41,
    seek_file = 0x42,
    force_handle = 0x46,
    allocate = 0x48,
    release = 0x49,
    resize = 0x4A,
    exec = 0x4B,
    end_program = 0x4C,
    child_status = 0x4D,
    psp = 0x62,
};

/// AX for `service`, with `al` in its low byte.
constexpr std::uint16_t dos_ax(dos_service service, std::uint8_t al = 0)
{
    return static_cast<std::uint16_t>(static_cast<unsigned>(service) << 8 | al);
}

struct dos_regs {
    std::uint16_t ax, bx, cx, dx;
};

/// How a DOS call ended.
enum class dos_outcome : std::uint8_t {
    done,
    /// DOS reported an error by setting carry; its code is in ax.
    failed,
    /// The call met a critical error (a disk that fails, or is
    /// write-protected), and DOS offered no Fail, so the start-up's handler
    /// answered Ignore: DOS went on as if the call had worked.
    ignored,
};

/// Calls int 21h with the registers in `r`, leaves DOS's results there, and
/// says how the call ended.
dos_outcome dos_call(dos_regs &r);

/// Calls int 21h as dos_call() does. Returns true if the call was done.
inline bool dos(dos_regs &r)
{
    return dos_call(r) == dos_outcome::done;
}

/// Returns the offset of `p` in the program's one segment, which DOS takes
/// as a pointer in DS or ES.
inline std::uint16_t dos_offset(const void *p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

#endif
