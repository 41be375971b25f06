// The run called in process, where the heap can be made to refuse it.

#include "extract.h"
#include "workdir.h"

#include <cstdlib>
#include <new>

namespace {
bool refuse_memory = false;
}

// The run takes its buffer from the nothrow form; this one can be told to fail.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    if (refuse_memory)
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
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
    refuse_memory = true;
    const int status = extract(small);
    refuse_memory = false;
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
