// OWNCONSOLE [/NUL | /OUT FILE | /HELD] PROGRAM
//
// A test helper for Windows. It starts PROGRAM as Explorer and other
// programs without a console start a console program: alone in a new
// console, with its output on that console and its input from it, or from
// NUL with /NUL. With /OUT, PROGRAM's output and errors go to FILE, a new
// file, as when a front-end reads them. It ends with PROGRAM's status, or
// with 99 if PROGRAM was still running after 5 seconds, and then ends
// PROGRAM. With /HELD, PROGRAM must still be running after 5 seconds,
// waiting for a key; the helper then presses Return in its console, and
// ends with PROGRAM's status if that ends it within 5 seconds. It ends with
// 97 if PROGRAM ended before the key, and with 98 if the key did not end
// it. The helper makes the console and leaves it before PROGRAM runs, so
// that the console is PROGRAM's alone.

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

// Presses and releases Return in the console of the process ID.
bool press_return(DWORD id)
{
    if (!AttachConsole(id))
        return false;
    const HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD keys[2]{};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    DWORD written = 0;
    const bool pressed = in != INVALID_HANDLE_VALUE && WriteConsoleInputW(in, keys, 2, &written) && written == 2;
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    FreeConsole();
    return pressed;
}

// Ends the process, which the helper gave up on, and returns STATUS.
int end(HANDLE process, int status)
{
    TerminateProcess(process, status);
    WaitForSingleObject(process, INFINITE);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    const bool nul = argc == 3 && std::strcmp(argv[1], "/NUL") == 0;
    const bool held = argc == 3 && std::strcmp(argv[1], "/HELD") == 0;
    const char *file = argc == 4 && std::strcmp(argv[1], "/OUT") == 0 ? argv[2] : nullptr;
    if (argc != (nul || held ? 3 : file ? 4 : 2)) {
        std::fputs("usage: OWNCONSOLE [/NUL | /OUT FILE | /HELD] PROGRAM\n", stderr);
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
    const bool running = WaitForSingleObject(process.hProcess, 5000) == WAIT_TIMEOUT;
    if (held && !running)
        return 97;
    if (running && !held)
        return end(process.hProcess, 99);
    if (held) {
        if (!press_return(process.dwProcessId)) {
            fail("pressing Return");
            return end(process.hProcess, 2);
        }
        if (WaitForSingleObject(process.hProcess, 5000) == WAIT_TIMEOUT)
            return end(process.hProcess, 98);
    }
    DWORD status;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
