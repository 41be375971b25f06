#ifndef EXTRACTION_NAMES_H
#define EXTRACTION_NAMES_H

#include <string>

/// The name under which `name` is stored in the current directory. DOS
/// matched file names without regard to case, and games copied from DOS
/// media often carry upper-case names, so where no entry is spelled exactly
/// `name`, an entry that matches it in any case stands in for it (the first
/// in byte order, should there be several). Where nothing matches, `name`
/// itself, so that a new file is created as spelled.
std::string stored_name(const char *name);

#endif
