// OWNCONSOLE [/NUL | /OUT FILE] PROGRAM
//
// A test helper for Windows. It starts PROGRAM as Explorer and other
// programs without a console start a console program: alone in a new
// console, with its output on that console and its input from it, or from
// NUL with /NUL. With /OUT, PROGRAM's output and errors go to FILE, a new
// file, as when a front-end reads them. It ends with PROGRAM's status, or
// with 99 if PROGRAM was still running after 5 seconds, and then ends
// PROGRAM. The helper makes the console and leaves it before PROGRAM runs,
// so that the console is PROGRAM's alone.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HANDLE open_inherited(const char *name, DWORD access)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

int fail(const char *what)
{
    std::fprintf(stderr, "ownconsole: %s failed: %lu\n", what, GetLastError());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const bool nul = argc == 3 && std::strcmp(argv[1], "/NUL") == 0;
    const char *file = argc == 4 && std::strcmp(argv[1], "/OUT") == 0 ? argv[2] : nullptr;
    if (argc != (nul ? 3 : file ? 4 : 2)) {
        std::fputs("usage: OWNCONSOLE [/NUL | /OUT FILE] PROGRAM\n", stderr);
        return 2;
    }
    FreeConsole();
    if (!AllocConsole())
        return fail("AllocConsole");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = file ? CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_NEW, 0, nullptr)
                            : open_inherited("CONOUT$", GENERIC_READ | GENERIC_WRITE);
    const HANDLE in = nul ? open_inherited("NUL", GENERIC_READ) : open_inherited("CONIN$", GENERIC_READ | GENERIC_WRITE);
    if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE)
        return fail("CreateFile");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = startup.hStdError = out;
    char line[MAX_PATH + 2];
    std::snprintf(line, sizeof line, "\"%s\"", argv[argc - 1]);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process))
        return fail("CreateProcess");
    CloseHandle(in);
    CloseHandle(out);
    FreeConsole();
    ResumeThread(process.hThread);
    if (WaitForSingleObject(process.hProcess, 5000) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
        return 99;
    }
    DWORD status;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
