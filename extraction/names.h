#ifndef EXTRACTION_NAMES_H
#define EXTRACTION_NAMES_H

#include <cstddef>

/// Room for a DOS 8.3 file name and the NUL after it.
inline constexpr std::size_t name_size = 13;

/// Returns the name under which `name` is stored in the current directory.
/// DOS matched file names without regard to case, and games copied from DOS
/// media often have upper-case names. So if no entry is spelled exactly
/// `name`, an entry that matches it in another case is taken instead: the
/// first in byte order, if there are several. It is copied into `found`.
/// If nothing matches, returns `name` itself, so that a new file is created
/// as spelled.
const char *stored_name(const char *name, char (&found)[name_size]);

/// Notes one entry of a directory listing as a spelling of `name`, where
/// names keep their case. Returns true if `entry` is `name` exactly, which
/// ends the search, and then empties `found`. Otherwise keeps in `found` the
/// first spelling in byte order among those it has been given; `found`
/// starts empty.
bool note_spelling(const char *entry, const char *name, char (&found)[name_size]);

/// Removes the file written under `name`, as std::remove does. If `name` is
/// a symbolic link, removes the regular file that it leads to instead,
/// since that is where the bytes went, and keeps the link, so that the next
/// run writes there again. A link to anything else, such as a device, stays,
/// and so does what it leads to. Returns 0 if a file was removed.
int remove_written(const char *name);

#endif
