// The run called in process, where the C library can be made to fail it, or
// to list the directory in an order of the case's choosing. The test binary
// is linked with --wrap for each call below, so that the run's calls reach
// the wrappers first.

#include "extract.h"
#include "workdir.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#endif

namespace {

// Requests of this many bytes fail, while it is not 0.
std::size_t refused_size = 0;
// The next close closes, but reports that it failed, as a file system may
// that finds at the close that the data did not fit.
bool fail_next_close = false;

#ifndef _WIN32
// The order in which the directory lists its entries: as the file system
// keeps them, or sorted up or down by their bytes.
enum class listing { stored, ascending, descending };
listing order = listing::stored;
std::vector<dirent> sorted;
std::size_t next_entry = 0;
bool listed = false;
#endif

} // namespace

extern "C" {

void *__real_malloc(std::size_t size);
void *__wrap_malloc(std::size_t size)
{
    return size != 0 && size == refused_size ? nullptr : __real_malloc(size);
}

int __real_fclose(std::FILE *stream);
int __wrap_fclose(std::FILE *stream)
{
    const int closed = __real_fclose(stream);
    if (!fail_next_close)
        return closed;
    fail_next_close = false;
    return EOF;
}

#ifndef _WIN32
// readdir's name where offsets are 64-bit, as every Linux build has them.
dirent *__real_readdir64(DIR *dir);
dirent *__wrap_readdir64(DIR *dir)
{
    if (order == listing::stored)
        return __real_readdir64(dir);
    if (!listed) {
        while (const dirent *entry = __real_readdir64(dir)) {
            dirent copy{};
            copy.d_ino = entry->d_ino;
            copy.d_type = entry->d_type;
            std::strcpy(copy.d_name, entry->d_name);
            sorted.push_back(copy);
        }
        std::sort(sorted.begin(), sorted.end(), [](const dirent &a, const dirent &b) {
            return (std::strcmp(a.d_name, b.d_name) < 0) == (order == listing::ascending);
        });
        listed = true;
        next_entry = 0;
    }
    return next_entry < sorted.size() ? &sorted[next_entry++] : nullptr;
}

int __real_closedir(DIR *dir);
int __wrap_closedir(DIR *dir)
{
    sorted.clear();
    listed = false;
    return __real_closedir(dir);
}
#endif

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
    fail_next_close = true;
    const result r = run();
    fail_next_close = false;
    EXPECT_EQ(r.err, "write\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, status_failed);
    EXPECT_FALSE(fs::exists("sounds.kvo"));
}

#ifndef _WIN32
// Among several spellings of a name, none of them exact, the first in byte
// order is taken, in whatever order the file system lists them.
TEST_F(Extract, TakesTheFirstOtherSpellingInByteOrderHoweverTheDirectoryListsThem)
{
    for (listing o : {listing::ascending, listing::descending}) {
        SCOPED_TRACE(o == listing::ascending ? "ascending" : "descending");
        const fs::path dir = dir_ / (o == listing::ascending ? "up" : "down");
        fs::create_directory(dir);
        fs::current_path(dir);
        write_file("kIVO.EXE", pattern(100, 3));
        write_file("KIVO.EXE", pattern(100));
        write_file("Kivo.exe", pattern(100, 4));
        for (const char *name : {"sounds.KVO", "SOUNDS.KVO", "Sounds.kvo"})
            write_file(name, name);
        order = o;
        const result r = run();
        order = listing::stored;
        EXPECT_EQ(r.status, status_done) << r.err;
        EXPECT_EQ(read_file("SOUNDS.KVO"), pattern(100).substr(10, 7));
        EXPECT_EQ(read_file("sounds.KVO"), "sounds.KVO");
        EXPECT_EQ(read_file("Sounds.kvo"), "Sounds.kvo");
        fs::current_path(dir_);
    }
}
#endif

} // namespace
