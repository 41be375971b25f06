// The run called in process, where the C library can be made to fail it,
// and the choice among a directory's spellings of a name, fed entries in
// any order. The test binary is linked with --wrap for each call below, so
// that the run's calls reach the wrappers first.

#include "extract.h"
#include "names.h"
#include "workdir.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Requests of this many bytes fail, while it is not 0.
std::size_t refused_size = 0;
// While set, the close of the stream that the block was written to closes,
// but reports that it failed, as a file system may that finds at the close
// that the data did not fit.
bool fail_output_close = false;
std::FILE *output = nullptr;

} // namespace

extern "C" {

void *__real_malloc(std::size_t size);
void *__wrap_malloc(std::size_t size)
{
    return size != 0 && size == refused_size ? nullptr : __real_malloc(size);
}

std::size_t __real_fwrite(const void *bytes, std::size_t size, std::size_t count, std::FILE *stream);
std::size_t __wrap_fwrite(const void *bytes, std::size_t size, std::size_t count, std::FILE *stream)
{
    output = stream;
    return __real_fwrite(bytes, size, count, stream);
}

int __real_fclose(std::FILE *stream);
int __wrap_fclose(std::FILE *stream)
{
    const int closed = __real_fclose(stream);
    if (!fail_output_close || stream != output)
        return closed;
    output = nullptr;
    return EOF;
}

} // extern "C"

namespace {

const profile small = {
    "kivo.exe", 10, 7, "sounds.kvo",
    "open\n", "read\n", "create\n", "write\n", "written\n",
};

class Extract : public Workdir {
protected:
    // The run's status, with what it printed.
    result run()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = extract(small);
        const std::string err = testing::internal::GetCapturedStderr();
        return {status, testing::internal::GetCapturedStdout(), err};
    }
};

TEST_F(Extract, ReportsMemoryItCannotHaveAndLeavesTheOutputAlone)
{
    write_file("kivo.exe", pattern(100));
    write_file("sounds.kvo", "earlier copy");
    refused_size = small.length;
    const result r = run();
    refused_size = 0;
    EXPECT_EQ(r.err, "Couldn't allocate memory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, status_failed);
    EXPECT_EQ(read_file("sounds.kvo"), "earlier copy");
}

TEST_F(Extract, CopiesTheBlockWhenMemoryIsThere)
{
    write_file("kivo.exe", pattern(100));
    const result r = run();
    EXPECT_EQ(r.out, "written\nDone.\n");
    EXPECT_EQ(r.status, status_done);
    EXPECT_EQ(read_file("sounds.kvo"), pattern(100).substr(10, 7));
}

// Data is only safe once the close has succeeded, so a failed close is a
// failed write, and the copy that may be cut short goes.
TEST_F(Extract, RemovesAnOutputWhoseCloseFailed)
{
    write_file("kivo.exe", pattern(100));
    write_file("sounds.kvo", "earlier copy");
    fail_output_close = true;
    const result r = run();
    fail_output_close = false;
    EXPECT_EQ(r.err, "write\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, status_failed);
    EXPECT_FALSE(fs::exists("sounds.kvo"));
}

#ifndef _WIN32
// Among several spellings of a name, none of them exact, the first in byte
// order is taken, in whatever order the directory lists them; the exact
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
                if (!weigh_spelling(entry, "kivo.exe", found))
                    break;
            EXPECT_STREQ(found, l.found);
        } while (std::next_permutation(order.begin(), order.end(), before));
    }
}
#endif

} // namespace
