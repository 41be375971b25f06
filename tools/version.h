#ifndef TOOLS_VERSION_H
#define TOOLS_VERSION_H

/// Marks the string that names a program and its version. Nothing reads
/// the string: it is in the program's file for `strings` to find. The mark
/// keeps the linker from dropping it, as the linker drops what nothing
/// refers to.
#if defined(__ELF__)
#define KIVO_KEPT [[gnu::used, gnu::retain]]
#elif defined(__GNUC__)
#define KIVO_KEPT [[gnu::used]]
#else
#define KIVO_KEPT
#endif

#endif
