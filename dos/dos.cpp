// The C library calls that the programs make, over DOS's int 21h services.

#include "dos.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Set by the start-up's critical-error handler.
extern "C" {
volatile bool dos_critical_error;
}

dos_outcome dos_call(dos_regs &r)
{
    bool failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "memory");
    // A critical error fails the call, whatever the handler could answer.
    const bool met = dos_critical_error;
    dos_critical_error = false;
    if (failed)
        return dos_outcome::failed;
    return met ? dos_outcome::ignored : dos_outcome::done;
}

namespace {

int open_for_reading(const char *name)
{
    dos_regs r{dos_ax(dos_service::open_file, 0 /* read only */), 0, 0, dos_offset(name)};
    return dos(r) ? r.ax : -1;
}

bool close(std::uint16_t handle)
{
    dos_regs r{dos_ax(dos_service::close_file), handle, 0, 0};
    return dos(r);
}

// Returns the bytes moved, or 0.
std::size_t read(std::uint16_t handle, void *buffer, std::uint16_t size)
{
    dos_regs r{dos_ax(dos_service::read_file), handle, size, dos_offset(buffer)};
    return dos(r) ? r.ax : 0;
}

// Returns the bytes moved, or 0. DOS reports a full disk by a short count,
// not by an error.
std::size_t write(std::uint16_t handle, const void *bytes, std::uint16_t size)
{
    dos_regs r{dos_ax(dos_service::write_file), handle, size, dos_offset(bytes)};
    return dos(r) ? r.ax : 0;
}

bool unlink(const char *name)
{
    dos_regs r{dos_ax(dos_service::delete_file), 0, 0, dos_offset(name)};
    return dos(r);
}

bool seek(std::uint16_t handle, std::uint32_t offset, std::uint8_t origin)
{
    dos_regs r{dos_ax(dos_service::seek_file, origin), handle, static_cast<std::uint16_t>(offset >> 16),
               static_cast<std::uint16_t>(offset)};
    return dos(r);
}

// Closes `handle` in up to three tries, and returns the try that closed it,
// or 0. In C a stream is closed however fclose ends, and the caller may
// remove the file next. But DOS writes an open file's directory entry back
// when its handle closes, at the latest as the program ends. So a file
// that was removed while its handle was open comes back, on clusters that
// are free again. That is why a close that fails is tried twice more. If
// `cut`, the file is first cut to nothing before each retry: if its handle
// stays open all the same, what comes back is an empty file on no clusters.
int close_tries(std::uint16_t handle, bool cut)
{
    for (int tries = 1; tries <= 3; ++tries) {
        if (tries > 1 && cut && seek(handle, 0, SEEK_SET))
            write(handle, nullptr, 0);
        if (close(handle))
            return tries;
    }
    return 0;
}

// Returns a handle, or -1.
int create(const char *name)
{
    dos_regs r{dos_ax(dos_service::create_file), 0, 0 /* no attributes */, dos_offset(name)};
    const dos_outcome outcome = dos_call(r);
    if (outcome == dos_outcome::done)
        return r.ax;
    // DOS went on past an ignored error and made an empty file, which no one
    // will write now, so it goes.
    if (outcome == dos_outcome::ignored) {
        close_tries(r.ax, true);
        unlink(name);
    }
    return -1;
}

// DOS gives a program 20 handles. A stream is its handle's entry here.
std::FILE files[20];

// Returns one request's bytes, or 0 if one DOS call cannot carry them. A
// write of zero bytes would cut the file at its position, so the callers
// make none.
std::uint16_t request(std::size_t size, std::size_t count)
{
    std::uint16_t bytes;
    return __builtin_mul_overflow(size, count, &bytes) ? 0 : bytes;
}

} // namespace

namespace std {

FILE dos_stdout{1, false}, dos_stderr{2, false};

FILE *fopen(const char *name, const char *mode)
{
    // The run opens its source with "rb" and its output with "wb", and
    // with no other mode.
    const int handle = mode[0] == 'w' ? create(name) : open_for_reading(name);
    if (handle < 0)
        return nullptr;
    if (handle >= static_cast<int>(sizeof files / sizeof files[0])) {
        close(handle);
        return nullptr;
    }
    files[handle] = {static_cast<unsigned short>(handle), mode[0] == 'w'};
    return &files[handle];
}

// Only a close that worked the first time succeeds. If the first try
// failed, DOS may not have written all of the file, so the caller is told
// and removes it; the later tries only make sure that the handle is gone.
int fclose(FILE *stream)
{
    return close_tries(stream->handle, stream->created) == 1 ? 0 : EOF;
}

int fseek(FILE *stream, long offset, int origin)
{
    return offset >= 0 && seek(stream->handle, offset, origin) ? 0 : -1;
}

size_t fread(void *buffer, size_t size, size_t count, FILE *stream)
{
    const uint16_t bytes = request(size, count);
    return bytes == 0 ? 0 : read(stream->handle, buffer, bytes) / size;
}

size_t fwrite(const void *bytes, size_t size, size_t count, FILE *stream)
{
    const uint16_t n = request(size, count);
    return n == 0 ? 0 : write(stream->handle, bytes, n) / size;
}

int fputs(const char *text, FILE *stream)
{
    for (;;) {
        const char *end = text;
        while (*end != '\0' && *end != '\n')
            ++end;
        const uint16_t n = static_cast<uint16_t>(end - text);
        if (n != 0 && write(stream->handle, text, n) != n)
            return EOF;
        if (*end == '\0')
            return 0;
        if (write(stream->handle, "\r\n", 2) != 2)
            return EOF;
        text = end + 1;
    }
}

int remove(const char *name)
{
    return unlink(name) ? 0 : -1;
}

} // namespace std

// From the linker script: the first byte past the program's data, and, as
// the address of __stack_reserve, the bytes that stay free below the stack
// for the calls that follow an allocation.
extern "C" char _end[], __stack_reserve[];

namespace {

// Where the next allocation begins.
char *heap = _end;

const std::uintptr_t stack_reserve = reinterpret_cast<std::uintptr_t>(__stack_reserve);

} // namespace

namespace std {

void *malloc(size_t size)
{
    uintptr_t sp;
    asm("movl %%esp, %0" : "=r"(sp));
    const uintptr_t bottom = reinterpret_cast<uintptr_t>(heap);
    if (sp < bottom + stack_reserve || size > sp - stack_reserve - bottom)
        return nullptr;
    void *block = heap;
    heap += size;
    return block;
}

} // namespace std
