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

/// One entry of a directory listing weighed as a spelling of `name`: keeps
/// in `found` the first other spelling in byte order that it has been given
/// (empty before the first), and is false where `entry` is `name` itself,
/// which ends the search, with `found` empty. Where names keep their case.
bool weigh_spelling(const char *entry, const char *name, char (&found)[name_size]);

/// Removes the file written under `name`, as std::remove does, but where
/// `name` is a symbolic link, removes the regular file that it leads to,
/// which is where the bytes went, and keeps the link, so that the next run
/// writes there again. A link to anything else (a device) stays, as does
/// what it leads to. 0 where a file went.
int remove_written(const char *name);

#endif
