// The run called in process, where the heap can be made to refuse it.

#include "extract.h"
#include "workdir.h"

#include <cstddef>

// The test binary is linked with --wrap=malloc, so that the run's one
// allocation reaches this first and can be refused: requests of
// `refused_size` bytes fail while it is not 0.
namespace {
std::size_t refused_size = 0;
}

extern "C" void *__real_malloc(std::size_t size);

extern "C" void *__wrap_malloc(std::size_t size)
{
    return size != 0 && size == refused_size ? nullptr : __real_malloc(size);
}

namespace {

const profile small = {
    "kivo.exe", 10, 7, "sounds.kvo",
    "open\n", "read\n", "create\n", "write\n", "written\n",
};

class Extract : public Workdir {};

TEST_F(Extract, ReportsMemoryItCannotHaveAndLeavesTheOutputAlone)
{
    write_file("kivo.exe", pattern(100));
    write_file("sounds.kvo", "earlier copy");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    refused_size = small.length;
    const int status = extract(small);
    refused_size = 0;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't allocate memory\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, status_failed);
    EXPECT_EQ(read_file("sounds.kvo"), "earlier copy");
}

TEST_F(Extract, CopiesTheBlockWhenMemoryIsThere)
{
    write_file("kivo.exe", pattern(100));
    testing::internal::CaptureStdout();
    const int status = extract(small);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "written\nDone.\n");
    EXPECT_EQ(status, status_done);
    EXPECT_EQ(read_file("sounds.kvo"), pattern(100).substr(10, 7));
}

} // namespace
