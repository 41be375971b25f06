#include "names.h"

#ifdef _WIN32

// Windows already resolves names without regard to case.
std::string stored_name(const char *name)
{
    return name;
}

#else

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

std::string stored_name(const char *name)
{
    if (access(name, F_OK) == 0)
        return name;
    std::string match;
    DIR *dir = opendir(".");
    if (dir == nullptr)
        return name;
    while (const dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, name) == 0) {
            match = name;
            break;
        }
        if (strcasecmp(entry->d_name, name) == 0 &&
            (match.empty() || match.compare(entry->d_name) > 0))
            match = entry->d_name;
    }
    closedir(dir);
    return match.empty() ? name : match;
}

#endif
