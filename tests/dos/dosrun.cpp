// DOSRUN [/C] [/2] [/Fn:FAULT]... [/LLOGFILE] ERRFILE STATUSFILE PARAGRAPHS PROGRAM [ARGS]
//
// A test helper for DOS. DOS's shell cannot redirect standard error, and
// (but for FreeCOM) can tell a status only by IF ERRORLEVEL. DOSRUN runs
// PROGRAM with ARGS, with its standard error in ERRFILE. It ends with the
// status that PROGRAM ended with, and also writes that status into
// STATUSFILE, in decimal. If it could not run PROGRAM, it writes and ends
// with a status of its own, 250 to 254; 249 means that PROGRAM left a
// Ctrl-C behind, and 248 that /C came with another option, which it would
// silence (below). It refuses an option that it does not understand,
// before it runs anything, with a status that says why and a line in
// ERRFILE that names the option: 247 an option that is not one of these,
// or a third fault; 246 a call number out of range (1 to the 48 calls
// that the log keeps, past which no call is counted); 245 a character
// where a digit must be; 244 an unknown kind of fault; 243 text past a
// fault's end.
//
// PARAGRAPHS, if not 0, is all the memory, in 16-byte paragraphs, that is
// left free for PROGRAM and for the copy of the environment that DOS makes
// for it. It is one block with an allocated block right after it, as a DOS
// that is short of memory would have it.
//
// With /C, Ctrl-C is pressed while PROGRAM writes its first file: its first
// write to a handle past the standard five finds a Ctrl-C in the BIOS
// keyboard buffer, where DOS looks for one. Its hook takes the place of
// the one that the other options need, so it goes with none of them.
//
// The other options make DOS fail PROGRAM's calls, as a failing disk, a
// full disk or another version of DOS would. Each /F (two at the most)
// fails the nth of PROGRAM's calls that touch a file, counted from 1 in
// decimal, with one FAULT. The
// calls that touch a file are create, open, delete, and close, read, write
// and seek on a handle past the standard five. The faults are:
//   Ecc  DOS's error cc, two hex digits;
//   H    a read or write that moves half the bytes asked for;
//   Z    a read or write that moves none;
//   Xaa  a critical error, with aa (two hex digits) the bits of AH that
//        tell PROGRAM's handler which answers it may give, and what DOS
//        then does with the answer.
// A FAULT that ends in + also fails every later call of the same service on
// the same handle, as a disk that is gone does. /2 answers PROGRAM's
// version call as DOS 2.11 does.
//
// /L writes LOGFILE, with a line for each call that touches a file, in hex:
// the service, the handle, AX and carry as the call ended, and the fault,
// or -. After an X fault, the handler's answer follows an =:
// "40 0006 0000 0 Z". Then, as PROGRAM ends, it logs a line for each of
// PROGRAM's handles that is still open, with the bytes that its file holds:
// "4C 0006 1294 0 -". If PROGRAM made more calls than DOSRUN keeps, a
// last line says LOST.
#include "dos.h"

#include <cstdint>
#include <cstdio>

namespace {

// Returns the one segment of a .COM program, which its PSP begins.
std::uint16_t own_segment()
{
    std::uint16_t cs;
    asm("mov %%cs, %0" : "=r"(cs));
    return cs;
}

// Returns the next word of a command tail, which it ends with a NUL in place.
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

// Frees a block that DOS allocated. DOS names the block by its segment, in ES.
bool release(std::uint16_t segment)
{
    bool failed;
    std::uint16_t ax = dos_ax(dos_service::release);
    asm volatile("mov %2, %%es\n\tint $0x21\n\tpushw %%ds\n\tpopw %%es"
                 : "=@ccc"(failed), "+a"(ax)
                 : "r"(segment)
                 : "memory");
    return !failed;
}

// The hooks of int 21h, in hooks.S. press_ctrl_c presses Ctrl-C once, as
// PROGRAM writes its first file. fault_hook asks hook_before and
// hook_after, below, what to do with each call. Both go on to DOS through
// dos_vector.
extern "C" std::uint32_t dos_vector;
extern "C" void press_ctrl_c();
extern "C" void fault_hook();

// Puts `handler`, a far pointer, into interrupt vector `n`, with
// interrupts off, and returns what was there.
std::uint32_t swap_vector(std::uint8_t n, std::uint32_t handler)
{
    std::uint32_t old;
    asm volatile("cli\n\t"
                 "xor %%ax, %%ax\n\t"
                 "mov %%ax, %%es\n\t"
                 "mov %%es:(%%bx), %%eax\n\t"
                 "mov %%edx, %%es:(%%bx)\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es\n\t"
                 "sti"
                 : "=&a"(old)
                 : "b"(n * 4), "d"(handler)
                 : "memory");
    return old;
}

} // namespace

// What fault_hook caught of a call, and hands back to it: the registers,
// and the carry of the call as it ended.
extern "C" {
std::uint16_t call_ax, call_bx, call_cx, call_dx;
bool call_carry;
int hook_before();
int hook_after();
}

namespace {

struct fault {
    std::uint8_t call; // counted from 1; 0 for none
    char kind;         // E, H, Z or X
    std::uint8_t value;
    bool again;        // fail every later call of that service on that handle too
    dos_service service;
    std::uint16_t handle;
};

fault faults[2];
std::size_t fault_count = 0;
bool dos2 = false;

// What became of one of PROGRAM's calls.
struct call_record {
    dos_service service;
    std::uint16_t handle, ax;
    bool carry;
    fault met;
    std::uint8_t answer; // the handler's, after an X fault
};

constexpr unsigned most_calls = 48;
call_record calls[most_calls];
std::size_t call_count = 0;
// Calls past the table's end, which the log says were lost.
unsigned lost = 0;

enum hook_action { go_on, make_call, give_back };

// Whether `service` is a call on a handle.
bool on_handle(dos_service service)
{
    return service == dos_service::close_file || service == dos_service::read_file ||
           service == dos_service::write_file || service == dos_service::seek_file;
}

// Calls PROGRAM's critical-error handler as DOS calls it, for drive B: and
// a general failure, and returns its answer.
std::uint8_t raise_critical_error(std::uint8_t allowed)
{
    std::uint16_t ax = static_cast<std::uint16_t>(allowed << 8 | 1);
    asm volatile("pushw %%es\n\t"
                 "xor %%bx, %%bx\n\t"
                 "mov %%bx, %%es\n\t"
                 "mov $0x0c, %%di\n\t"
                 "pushfw\n\t"
                 "lcallw *%%es:0x90\n\t"
                 "popw %%es"
                 : "+a"(ax)
                 :
                 : "bx", "si", "di", "memory", "cc");
    return static_cast<std::uint8_t>(ax);
}

// Ends PROGRAM, as DOS does on Abort.
[[noreturn]] void end_program()
{
    asm volatile("pushfw\n\tlcallw *dos_vector" : : "a"(dos_ax(dos_service::end_program)) : "memory");
    __builtin_unreachable();
}

// Calls DOS itself, past the hook that this runs in.
bool call_dos(dos_regs &r)
{
    bool failed;
    asm volatile("pushfw\n\tlcallw *dos_vector"
                 : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "memory");
    return !failed;
}

// Returns the byte at `segment`:`offset`.
std::uint8_t peek(std::uint16_t segment, std::uint16_t offset)
{
    std::uint8_t byte;
    asm volatile("mov %1, %%es\n\tmovb %%es:(%2), %0\n\tpushw %%ds\n\tpopw %%es"
                 : "=q"(byte)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return byte;
}

// Logs each of PROGRAM's handles past the standard five that is still open
// as PROGRAM ends, with the bytes that its file holds. DOS writes an open
// file's directory entry back when it closes the handle, at the latest
// now. So a file that PROGRAM removed while the handle stayed open can come
// back, as the handle has it.
void log_open_handles()
{
    dos_regs psp{dos_ax(dos_service::psp), 0, 0, 0};
    call_dos(psp);
    // The PSP's table of PROGRAM's 20 handles, with 0xFF for a closed one.
    for (std::uint16_t handle = 5; handle < 20; ++handle) {
        if (peek(psp.bx, static_cast<std::uint16_t>(0x18 + handle)) == 0xFF)
            continue;
        if (call_count == most_calls) {
            ++lost;
            continue;
        }
        dos_regs end{dos_ax(dos_service::seek_file, 2 /* from the end */), handle, 0, 0};
        call_record &c = calls[call_count++];
        c.service = dos_service::end_program;
        c.handle = handle;
        c.carry = !call_dos(end);
        c.ax = end.ax;
    }
}

} // namespace

extern "C" int hook_before()
{
    const auto service = static_cast<dos_service>(call_ax >> 8);
    if (service == dos_service::version && dos2) {
        call_ax = 0x0B02;
        call_bx = call_cx = 0;
        call_carry = false;
        return give_back;
    }
    if (service == dos_service::end_program) {
        log_open_handles();
        return go_on;
    }
    const bool touches_file = service == dos_service::create_file || service == dos_service::open_file ||
                              service == dos_service::delete_file || (on_handle(service) && call_bx >= 5);
    if (!touches_file)
        return go_on;
    if (call_count == most_calls) {
        ++lost;
        return go_on;
    }
    call_record &c = calls[call_count++];
    c.service = service;
    c.handle = on_handle(service) ? call_bx : 0;
    for (fault &f : faults) {
        if (f.call == call_count) {
            f.service = service;
            f.handle = c.handle;
        }
        if (f.call == call_count || (f.again && f.call != 0 && f.call < call_count && f.service == service &&
                                     f.handle == c.handle))
            c.met = f;
    }
    switch (c.met.kind) {
    case 'E':
        call_ax = c.met.value;
        call_carry = true;
        break;
    case 'Z':
        call_ax = 0;
        call_carry = false;
        break;
    case 'H':
        call_cx /= 2;
        return make_call;
    case 'X': {
        c.answer = raise_critical_error(c.met.value);
        // DOS turns an answer that it does not allow into another: Ignore
        // and Retry into Fail, and Fail into Abort. DOS 2 has no Fail.
        std::uint8_t action = c.answer;
        const std::uint8_t allowed = c.met.value;
        if (dos2) {
            if (action == 3)
                action = 2;
        } else {
            if ((action == 0 && !(allowed & 0x20)) || (action == 1 && !(allowed & 0x10)))
                action = 3;
            if (action == 3 && !(allowed & 0x08))
                action = 2;
        }
        if (action == 2) {
            c.carry = true;
            end_program();
        }
        if (action == 3) {
            call_ax = 0x53; // failed through the critical-error handler
            call_carry = true;
            break;
        }
        // After Ignore, DOS goes on as if the disk had done the call. After
        // Retry, the disk does it.
        return make_call;
    }
    default:
        return make_call;
    }
    c.ax = call_ax;
    c.carry = call_carry;
    return give_back;
}

extern "C" int hook_after()
{
    calls[call_count - 1].ax = call_ax;
    calls[call_count - 1].carry = call_carry;
    return 0;
}

namespace {

// Whether the BIOS keyboard buffer holds a key: its head and tail differ.
bool key_waiting()
{
    std::uint16_t head, tail;
    asm volatile("pushw %%ds\n\t"
                 "mov $0x40, %%ax\n\t"
                 "mov %%ax, %%ds\n\t"
                 "mov 0x1a, %0\n\t"
                 "mov 0x1c, %1\n\t"
                 "popw %%ds"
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

// Returns the value of the hex digit `c`, or -1 if it is none.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Why an option is refused: its status, and the words that ERRFILE gets.
struct refusal {
    int status;
    const char *why;
};

constexpr refusal unknown_option{247, "is not an option of DOSRUN"};
constexpr refusal third_fault{247, "is a fault past the two that DOSRUN takes"};
constexpr refusal call_out_of_range{246, "names a call out of range"};
constexpr refusal not_a_digit{245, "has a character where a digit must be"};
constexpr refusal unknown_kind{244, "names no kind of fault (E, H, Z or X)"};
constexpr refusal past_the_end{243, "has text past the fault's end"};

// Reads a fault, "n:FAULT", from `at` into `f`. Returns nullptr if it is
// one, or why it is refused.
const refusal *read_fault(const char *at, fault &f)
{
    unsigned call = 0;
    if (*at < '0' || *at > '9')
        return &not_a_digit;
    for (; *at >= '0' && *at <= '9'; ++at) {
        call = call * 10 + static_cast<unsigned>(*at - '0');
        if (call > most_calls)
            return &call_out_of_range;
    }
    if (call == 0)
        return &call_out_of_range;
    if (*at++ != ':')
        return &not_a_digit;
    f.call = static_cast<std::uint8_t>(call);
    f.kind = *at++;
    if (f.kind == 'E' || f.kind == 'X') {
        for (int i = 0; i < 2; ++i, ++at) {
            const int digit = hex_digit(*at);
            if (digit < 0)
                return &not_a_digit;
            f.value = static_cast<std::uint8_t>(f.value << 4 | digit);
        }
    } else if (f.kind != 'H' && f.kind != 'Z') {
        return &unknown_kind;
    }
    f.again = *at == '+';
    if (f.again)
        ++at;
    return *at == '\0' ? nullptr : &past_the_end;
}

// Writes `digits` hex digits of `value` at `at`, and moves `at` past them.
void put_hex(char *&at, unsigned value, int digits)
{
    while (digits-- > 0)
        *at++ = "0123456789ABCDEF"[value >> (4 * digits) & 0xF];
}

void write_log(const char *name)
{
    std::FILE *file = std::fopen(name, "wb");
    if (file == nullptr)
        return;
    for (std::size_t i = 0; i < call_count; ++i) {
        const call_record &c = calls[i];
        char line[32];
        char *at = line;
        put_hex(at, static_cast<unsigned>(c.service), 2);
        *at++ = ' ';
        put_hex(at, c.handle, 4);
        *at++ = ' ';
        put_hex(at, c.ax, 4);
        *at++ = ' ';
        *at++ = c.carry ? '1' : '0';
        *at++ = ' ';
        if (c.met.call == 0) {
            *at++ = '-';
        } else {
            *at++ = c.met.kind;
            if (c.met.kind == 'E' || c.met.kind == 'X')
                put_hex(at, c.met.value, 2);
            if (c.met.again)
                *at++ = '+';
            if (c.met.kind == 'X') {
                *at++ = '=';
                put_hex(at, c.answer, 1);
            }
        }
        *at++ = '\r';
        *at++ = '\n';
        std::fwrite(line, 1, static_cast<std::size_t>(at - line), file);
    }
    if (lost != 0)
        std::fwrite("LOST\r\n", 1, 6, file);
    std::fclose(file);
}

// Writes `status` into the file named `name`, and returns it.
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
    bool ctrl_c = false;
    const char *logfile = nullptr;
    // The first option refused, if any, which would run the program with
    // other faults than the case meant, or none.
    const char *refused = nullptr;
    const refusal *why = nullptr;
    const char *errfile;
    while ((errfile = next_word(at))[0] == '/') {
        const char *option = errfile + 1;
        const refusal *wrong = nullptr;
        if ((*option == 'C' || *option == 'c') && option[1] == '\0') {
            ctrl_c = true;
        } else if (*option == '2' && option[1] == '\0') {
            dos2 = true;
        } else if ((*option == 'L' || *option == 'l') && option[1] != '\0') {
            logfile = option + 1;
        } else if (*option == 'F' || *option == 'f') {
            if (fault_count < sizeof faults / sizeof faults[0])
                wrong = read_fault(option + 1, faults[fault_count++]);
            else
                wrong = &third_fault;
        } else {
            wrong = &unknown_option;
        }
        if (wrong != nullptr && why == nullptr) {
            refused = errfile;
            why = wrong;
        }
    }
    const char *statusfile = next_word(at);
    if (why != nullptr) {
        if (std::FILE *err = std::fopen(errfile, "wb")) {
            const char *const line[] = {"DOSRUN: ", refused, " ", why->why, "\r\n"};
            for (const char *text : line) {
                std::size_t n = 0;
                while (text[n] != '\0')
                    ++n;
                std::fwrite(text, 1, n, err);
            }
            std::fclose(err);
        }
        return report(statusfile, why->status);
    }
    if (ctrl_c && (dos2 || fault_count != 0 || logfile != nullptr))
        return report(statusfile, 248);
    std::uint16_t paragraphs = 0;
    for (const char *digit = next_word(at); *digit >= '0' && *digit <= '9'; ++digit)
        paragraphs = static_cast<std::uint16_t>(paragraphs * 10 + (*digit - '0'));
    const char *program = next_word(at);
    // The rest of the line is PROGRAM's command tail, after a space, as the
    // shell hands it on.
    std::uint8_t n = 0;
    if (*at != '\0') {
        tail[++n] = ' ';
        for (; *at != '\r'; ++at)
            tail[++n] = *at;
    }
    tail[0] = n;
    tail[n + 1] = '\r';

    // Handle 2 becomes a copy of ERRFILE's handle, which is then closed.
    std::FILE *err = std::fopen(errfile, "wb");
    if (err == nullptr)
        return report(statusfile, 250);
    dos_regs force{dos_ax(dos_service::force_handle), err->handle, 2, 0};
    if (!dos(force))
        return report(statusfile, 251);
    std::fclose(err);

    // A .COM program holds all free memory. Keep 64 KiB, which holds the stack.
    dos_regs shrink{dos_ax(dos_service::resize), 0x1000, 0, 0};
    if (!dos(shrink))
        return report(statusfile, 252);
    if (paragraphs != 0) {
        // Takes the block to leave first, so that what DOS allocates next
        // lies after it. Then takes every other free block, however small,
        // for as long as DOS has one: asked for more than it has, DOS says
        // how big its largest block is. Then gives the first block back.
        dos_regs left{dos_ax(dos_service::allocate), paragraphs, 0, 0};
        if (!dos(left))
            return report(statusfile, 253);
        for (;;) {
            dos_regs largest{dos_ax(dos_service::allocate), 0xFFFF, 0, 0};
            dos(largest);
            if (largest.bx == 0)
                break;
            dos_regs take{dos_ax(dos_service::allocate), largest.bx, 0, 0};
            if (!dos(take))
                return report(statusfile, 253);
        }
        if (!release(left.ax))
            return report(statusfile, 253);
    }

    const std::uint16_t segment = own_segment();
    exec_block block{0, dos_offset(tail), segment, dos_offset(fcbs[0]), segment,
                     dos_offset(fcbs[1]), segment};
    dos_regs exec{dos_ax(dos_service::exec), dos_offset(&block), 0, dos_offset(program)};
    const bool hooked = ctrl_c || dos2 || fault_count != 0 || logfile != nullptr;
    if (hooked)
        dos_vector = swap_vector(0x21, static_cast<std::uint32_t>(segment) << 16 |
                                           dos_offset(reinterpret_cast<const void *>(ctrl_c ? press_ctrl_c
                                                                                              : fault_hook)));
    const bool ran = dos(exec);
    if (hooked)
        swap_vector(0x21, dos_vector);
    if (logfile != nullptr)
        write_log(logfile);
    if (!ran)
        return report(statusfile, 254);
    if (ctrl_c && key_waiting())
        return report(statusfile, 249);
    // The status that PROGRAM ended with.
    dos_regs status{dos_ax(dos_service::child_status), 0, 0, 0};
    dos(status);
    return report(statusfile, status.ax & 0xFF);
}
