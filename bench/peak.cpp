// Usage: peak COMMAND [ARG...]
// Runs the command with its output thrown away, and prints two numbers in
// KiB, each the largest over the command and every process that it starts:
// the peak resident set (VmHWM), and the anonymous memory (RssAnon) held at
// exit, which is also the peak for programs that never give memory back.
// The first counts the clean pages of the program file that the kernel maps
// in around each page fault; the second counts only what the process
// allocated.
//
// Each process is stopped at its exit to read /proc, since its peak goes
// with it. Waiting for it and reading its rusage instead would also count
// the pages that it copied from its parent at fork.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

long status_kib(pid_t pid, const char *field)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return 0;
    char line[256];
    long kib = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, field, n) == 0)
            kib = std::atol(line + n);
    std::fclose(f);
    return kib;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
            _exit(127);
        raise(SIGSTOP);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status;
    if (waitpid(child, &status, 0) < 0 || !WIFSTOPPED(status))
        return 2;
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACEEXIT | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE);
    ptrace(PTRACE_CONT, child, nullptr, nullptr);

    long hwm = 0, anon = 0;
    int child_status = -1;
    for (;;) {
        const pid_t pid = waitpid(-1, &status, __WALL);
        if (pid < 0)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == child)
                child_status = status;
            continue;
        }
        int signal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            hwm = std::max(hwm, status_kib(pid, "VmHWM:"));
            anon = std::max(anon, status_kib(pid, "RssAnon:"));
        } else if (WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) {
            signal = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) == 127)
        return 2;
    std::printf("%ld %ld\n", hwm, anon);
    return 0;
}
