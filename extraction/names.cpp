#include "names.h"

#if defined(_WIN32) || defined(__MSDOS__)

// DOS and Windows already resolve names without regard to case.
const char *stored_name(const char *name, char (&)[name_size])
{
    return name;
}

#else

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

// readdir of a 32-bit build without large-file support fails on file
// systems that hand out 64-bit directory offsets or inode numbers, on any
// system that has such builds.
static_assert(sizeof(off_t) == 8 && sizeof(dirent::d_ino) == 8, "build with _FILE_OFFSET_BITS=64");

const char *stored_name(const char *name, char (&found)[name_size])
{
    if (access(name, F_OK) == 0)
        return name;
    DIR *dir = opendir(".");
    if (dir == nullptr)
        return name;
    found[0] = '\0';
    while (const dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, name) == 0) {
            found[0] = '\0';
            break;
        }
        if (strcasecmp(entry->d_name, name) == 0 && std::strlen(entry->d_name) < name_size &&
            (found[0] == '\0' || std::strcmp(found, entry->d_name) > 0))
            std::strcpy(found, entry->d_name);
    }
    closedir(dir);
    return found[0] == '\0' ? name : found;
}

#endif
