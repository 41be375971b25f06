#ifndef EXTRACTION_NAMES_H
#define EXTRACTION_NAMES_H

#include <cstddef>

/// Room for a DOS 8.3 file name and the NUL after it.
inline constexpr std::size_t name_size = 13;

/// The name under which `name` is stored in the current directory. DOS
/// matched file names without regard to case, and games copied from DOS
/// media often carry upper-case names, so where no entry is spelled exactly
/// `name`, an entry that matches it in any case stands in for it (the first
/// in byte order, should there be several), copied into `found`. Where
/// nothing matches, `name` itself, so that a new file is created as spelled.
const char *stored_name(const char *name, char (&found)[name_size]);

#endif
