// The copy that a program makes, in raw system calls with no C library at
// all. The program is its own start-up, and makes five system calls and an
// exit. A run cannot cost less than this, but for what the kernel takes to
// start a process. bench/run gives it the block of a program of tools.tsv.
//
// Usage: floor-nolibc OUTPUT OFFSET LENGTH

namespace {

const long at_cwd = -100;
const long read_only = 0, write_create_truncate = 01 | 0100 | 01000;

#if defined(__x86_64__)
enum : long { sys_pread64 = 17, sys_write = 1, sys_close = 3, sys_openat = 257, sys_exit_group = 231 };

long call(long number, long a, long b = 0, long c = 0, long d = 0)
{
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return result;
}
#elif defined(__aarch64__)
enum : long { sys_pread64 = 67, sys_write = 64, sys_close = 57, sys_openat = 56, sys_exit_group = 94 };

long call(long number, long a, long b = 0, long c = 0, long d = 0)
{
    register long x8 asm("x8") = number, x0 asm("x0") = a, x1 asm("x1") = b, x2 asm("x2") = c, x3 asm("x3") = d;
    asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
    return x0;
}
#else
#error "floor-nolibc knows the system calls of x86-64 and arm64 Linux only"
#endif

unsigned char block[65536];

// Returns the number that `digits` spells in decimal, or -1.
long number(const char *digits)
{
    long n = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits)
        n = n * 10 + (*digits - '0');
    return *digits == '\0' ? n : -1;
}

int copy(long argc, char **argv)
{
    if (argc != 4)
        return 255;
    const long offset = number(argv[2]), length = number(argv[3]);
    if (offset < 0 || length < 0 || length > static_cast<long>(sizeof block))
        return 255;
    const long in = call(sys_openat, at_cwd, reinterpret_cast<long>("kivo.exe"), read_only);
    if (in < 0 || call(sys_pread64, in, reinterpret_cast<long>(block), length, offset) != length)
        return 255;
    const long out = call(sys_openat, at_cwd, reinterpret_cast<long>(argv[1]), write_create_truncate, 0666);
    if (out < 0 || call(sys_write, out, reinterpret_cast<long>(block), length) != length || call(sys_close, out) != 0)
        return 255;
    return 1;
}

} // namespace

// The kernel enters _start with nothing set up but the stack, which holds
// argc and then argv, and no return address. _start hands that stack to
// start().
extern "C" [[noreturn]] void start(long *stack)
{
    call(sys_exit_group, copy(stack[0], reinterpret_cast<char **>(stack + 1)));
    __builtin_unreachable();
}

#if defined(__x86_64__)
asm(".globl _start\n_start:\n\tmov %rsp, %rdi\n\tand $-16, %rsp\n\tcall start\n");
#else
asm(".globl _start\n_start:\n\tmov x0, sp\n\tbl start\n");
#endif
