#ifndef TOOLS_WINDOW_H
#define TOOLS_WINDOW_H

/// Windows gives a console program that Explorer starts a console window
/// of its own, and closes the window the moment the program ends, before
/// anyone can read what it printed. So if the console belongs to this
/// program alone, and both standard input and standard output are that
/// console, this asks for a key and waits for it. Otherwise, and on every
/// other platform, it does nothing. Returns `status`.
#ifdef _WIN32
int hold_window(int status);
#else
inline int hold_window(int status)
{
    return status;
}
#endif

#endif
