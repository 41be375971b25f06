// The choice among a directory's spellings of a name, where names keep
// their case. The entries come in every order that a listing could give.

#include "names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Among several spellings of a name, none of them exact, the first in byte
// order is taken, whatever order the directory lists them in. The exact
// spelling, wherever it comes, ends the search with nothing found.
TEST(Spellings, TheFirstOtherSpellingInByteOrderInAnyListingOrder)
{
    struct listing {
        std::vector<const char *> entries;
        const char *found;
    };
    const listing listings[] = {
        {{"kIVO.EXE", "KIVO.EXE", "Kivo.exe", "KIVO.EXE.GZ", "other"}, "KIVO.EXE"},
        {{"Kivo.exe", "kivo.exe", "KIVO.EXE"}, ""},
        {{"kivo.ex", "KIVO.EXEC", "readme"}, ""},
    };
    const auto before = [](const char *a, const char *b) { return std::strcmp(a, b) < 0; };
    for (const listing &l : listings) {
        std::vector<const char *> order = l.entries;
        std::sort(order.begin(), order.end(), before);
        do {
            std::string listed;
            for (const char *entry : order)
                listed += std::string(entry) + " ";
            SCOPED_TRACE(listed);
            char found[name_size] = "";
            for (const char *entry : order)
                if (note_spelling(entry, "kivo.exe", found))
                    break;
            EXPECT_STREQ(found, l.found);
        } while (std::next_permutation(order.begin(), order.end(), before));
    }
}

} // namespace
