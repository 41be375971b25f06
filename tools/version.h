#ifndef TOOLS_VERSION_H
#define TOOLS_VERSION_H

/// Marks the string that names a program and its version, which the
/// program's file carries for `strings` to find, though nothing reads it:
/// kept where the link drops what nothing refers to.
#if defined(__ELF__)
#define KIVO_KEPT [[gnu::used, gnu::retain]]
#elif defined(__GNUC__)
#define KIVO_KEPT [[gnu::used]]
#else
#define KIVO_KEPT
#endif

#endif
