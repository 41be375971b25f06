/*
 * Finds the file that a DOS-style name means where names keep their case, and removes a failed
 * copy. stored_name() tries the exact name, then lists the directory, and note_spelling() keeps
 * the best match so far in the caller's buffer. On DOS and Windows the name passes straight
 * through.
 */
#include "names.h"

#if defined(_WIN32) || defined(__MSDOS__)

#include <cstdio>

// DOS and Windows already resolve names without regard to case.
const char *stored_name(const char *name, char (&)[name_size])
{
    return name;
}

int remove_written(const char *name)
{
    return std::remove(name);
}

#else

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A 32-bit build without large-file support fails in readdir on file
// systems that hand out 64-bit directory offsets or inode numbers.
static_assert(sizeof(off_t) == 8 && sizeof(dirent::d_ino) == 8, "build with _FILE_OFFSET_BITS=64");

const char *stored_name(const char *name, char (&found)[name_size])
{
    // access() follows links, so a dangling link spelled exactly so fails here; the listing then
    // meets it and still settles on `name`.
    if (access(name, F_OK) == 0)
        return name;
    DIR *dir = opendir(".");
    if (dir == nullptr)
        return name;
    found[0] = '\0';
    while (const dirent *entry = readdir(dir))
        if (note_spelling(entry->d_name, name, found))
            break;
    closedir(dir);
    return found[0] == '\0' ? name : found;
}

bool note_spelling(const char *entry, const char *name, char (&found)[name_size])
{
    if (std::strcmp(entry, name) == 0) {
        found[0] = '\0';
        return true;
    }
    // At most 12 characters pass, so strcpy fits with its NUL. After "Kivo.exe", "KIVO.EXE"
    // replaces it, since 'I' sorts before 'i'.
    if (strcasecmp(entry, name) == 0 && std::strlen(entry) < name_size &&
        (found[0] == '\0' || std::strcmp(found, entry) > 0))
        std::strcpy(found, entry);
    return false;
}

int remove_written(const char *name)
{
    struct stat entry;
    if (lstat(name, &entry) != 0 || !S_ISLNK(entry.st_mode))
        return std::remove(name);
    // realpath() follows a whole chain of links, so unlink() below takes the final file, not a
    // link between; a dangling link gives null.
    char *target = realpath(name, nullptr);
    if (target == nullptr)
        return -1;
    const int removed = stat(target, &entry) == 0 && S_ISREG(entry.st_mode) ? unlink(target) : -1;
    std::free(target);
    return removed;
}

#endif
