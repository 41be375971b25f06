#include "window.h"

#include <windows.h>

#include <cstdio>

int hold_window(int status)
{
    // A console that cmd, a batch file or another program shares with this
    // program stays open after it ends, so the program does not wait.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1)
        return status;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(in, &mode) || !GetConsoleMode(out, &mode))
        return status;
    std::fputs("Press any key to close this window.\n", stdout);
    std::fflush(stdout);
    // Keys pressed while the program ran do not answer the question.
    FlushConsoleInputBuffer(in);
    INPUT_RECORD record;
    DWORD count;
    while (ReadConsoleInputW(in, &record, 1, &count) && count == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            break;
    return status;
}
