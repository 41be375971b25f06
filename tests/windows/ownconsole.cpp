// OWNCONSOLE [/NUL | /OUT FILE | /HELD SCREEN | /TYPED] PROGRAM
//
// A test helper for Windows. It starts PROGRAM as Explorer and other
// programs without a console start a console program: alone in a new
// console, with its output on that console and its input from it, or from
// NUL with /NUL. With /OUT, PROGRAM's output and errors go to FILE, a new
// file, as when a front-end reads them. It ends with PROGRAM's status, or
// with 99 if PROGRAM was still running after 5 seconds, and then ends
// PROGRAM. With /HELD, PROGRAM must still be running after 5 seconds,
// waiting for a key. The helper then clicks in its console, releases a key
// that was not pressed, and takes the focus away and back; PROGRAM must
// still be running 2 seconds later. Then the helper presses Return, and
// ends with PROGRAM's status if that ends it within 5 seconds. It ends with
// 97 if PROGRAM ended before any of that, 96 if it ended on what was not
// a key press, and 98 if the key did not end it. Before the click, it
// writes the text of PROGRAM's console into the file SCREEN, as the
// window shows it while PROGRAM waits: each line that is not blank, with
// its trailing blanks cut and a line feed after it. /TYPED is /HELD, with
// no SCREEN, with Return pressed in the console before PROGRAM runs, as a
// key held a moment too long repeats: that key must not end it. The helper makes the
// console and leaves it before PROGRAM runs, so that the console is
// PROGRAM's alone.

#include <windows.h>

#include <algorithm>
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

// Writes the COUNT input events RECORDS into the console of the process
// ID, as the console writes what a user does in its window. Returns
// whether it could.
bool write_input(DWORD id, const INPUT_RECORD *records, DWORD count)
{
    if (!AttachConsole(id))
        return false;
    const HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    const bool done = in != INVALID_HANDLE_VALUE && WriteConsoleInputW(in, records, count, &written) &&
                      written == count;
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    FreeConsole();
    return done;
}

// Writes the text of the console of the process ID into the file
// NAME, a line for each of its lines that is not blank, up to its cursor.
// Returns whether it could.
bool write_screen(DWORD id, const char *name)
{
    if (!AttachConsole(id))
        return false;
    const HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    bool done = out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &screen);
    std::FILE *file = done ? std::fopen(name, "wb") : nullptr;
    done = file != nullptr;
    for (SHORT row = 0; done && row <= screen.dwCursorPosition.Y; ++row) {
        char line[1024];
        const DWORD width = std::min<DWORD>(screen.dwSize.X, sizeof line);
        DWORD read = 0;
        done = ReadConsoleOutputCharacterA(out, line, width, COORD{0, row}, &read) != 0;
        while (read > 0 && line[read - 1] == ' ')
            --read;
        if (done && read > 0)
            done = std::fwrite(line, 1, read, file) == read && std::fputc('\n', file) != EOF;
    }
    if (file != nullptr && std::fclose(file) != 0)
        done = false;
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    FreeConsole();
    return done;
}

// Returns the event of Return going down, if DOWN, or up.
INPUT_RECORD return_key(bool down)
{
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = down;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    key.Event.KeyEvent.uChar.UnicodeChar = L'\r';
    return key;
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
    const bool typed = argc == 3 && std::strcmp(argv[1], "/TYPED") == 0;
    const char *screen = argc == 4 && std::strcmp(argv[1], "/HELD") == 0 ? argv[2] : nullptr;
    const bool held = typed || screen;
    const char *file = argc == 4 && std::strcmp(argv[1], "/OUT") == 0 ? argv[2] : nullptr;
    if (argc != (nul || typed ? 3 : file || screen ? 4 : 2)) {
        std::fputs("usage: OWNCONSOLE [/NUL | /OUT FILE | /HELD SCREEN | /TYPED] PROGRAM\n", stderr);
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
    if (typed) {
        const INPUT_RECORD ahead[2] = {return_key(true), return_key(false)};
        DWORD written = 0;
        if (!WriteConsoleInputW(in, ahead, 2, &written) || written != 2) {
            fail("WriteConsoleInput");
            return end(process.hProcess, 2);
        }
    }
    CloseHandle(in);
    CloseHandle(out);
    FreeConsole();
    ResumeThread(process.hThread);
    const bool running = WaitForSingleObject(process.hProcess, 5000) == WAIT_TIMEOUT;
    if (held && !running)
        return 97;
    if (running && !held)
        return end(process.hProcess, 99);
    if (screen && !write_screen(process.dwProcessId, screen)) {
        fail("reading the console");
        return end(process.hProcess, 2);
    }
    if (held) {
        // What a user does in the window that is not a key press: a click,
        // a key that is only released, the window losing the focus and
        // getting it back.
        INPUT_RECORD others[5]{};
        others[0].EventType = others[1].EventType = MOUSE_EVENT;
        others[0].Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
        others[2] = return_key(false);
        others[3].EventType = others[4].EventType = FOCUS_EVENT;
        others[4].Event.FocusEvent.bSetFocus = TRUE;
        if (!write_input(process.dwProcessId, others, 5)) {
            fail("WriteConsoleInput");
            return end(process.hProcess, 2);
        }
        if (WaitForSingleObject(process.hProcess, 2000) != WAIT_TIMEOUT)
            return 96;
        const INPUT_RECORD press[2] = {return_key(true), return_key(false)};
        if (!write_input(process.dwProcessId, press, 2)) {
            fail("WriteConsoleInput");
            return end(process.hProcess, 2);
        }
        if (WaitForSingleObject(process.hProcess, 5000) == WAIT_TIMEOUT)
            return end(process.hProcess, 98);
    }
    DWORD status;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
