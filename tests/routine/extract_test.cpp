// The routine called in process, where the C library can be made to fail
// it. The test program is linked with --wrap for each call below, so the
// routine's calls reach these wrappers first.

#include "case_folder.h"
#include "contract.h"
#include "extract.h"

#include <cstddef>
#include <cstdio>

namespace {

// If not 0, malloc fails for requests of this many bytes.
std::size_t refused_size = 0;
// If set, the close of the stream that the block was written to closes the
// stream but reports a failure. A file system may do that if it finds at
// the close that the data did not fit.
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

// What the routine prints of its own, whatever the profile: its memory
// failure, and the lines of a complete run after the profile's first.
const suite::program contract = suite::read_contract(CONTRACT).front();
const std::string done = contract.complete.substr(contract.complete.find('\n') + 1);

class Extract : public CaseFolder {
protected:
    // Returns the routine's status and what it printed.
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
    EXPECT_EQ(r.err, contract.allocmsg);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, contract.status_failed);
    EXPECT_EQ(read_file("sounds.kvo"), "earlier copy");
}

TEST_F(Extract, CopiesTheBlockWhenMemoryIsThere)
{
    write_file("kivo.exe", pattern(100));
    const result r = run();
    EXPECT_EQ(r.out, "written\n" + done);
    EXPECT_EQ(r.status, contract.status_complete);
    EXPECT_EQ(read_file("sounds.kvo"), pattern(100).substr(10, 7));
}

// Data is safe only once the close succeeds. So a failed close is a failed
// write, and the copy, which may be cut short, is removed.
TEST_F(Extract, RemovesAnOutputWhoseCloseFailed)
{
    write_file("kivo.exe", pattern(100));
    write_file("sounds.kvo", "earlier copy");
    fail_output_close = true;
    const result r = run();
    fail_output_close = false;
    EXPECT_EQ(r.err, "write\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, contract.status_failed);
    EXPECT_FALSE(fs::exists("sounds.kvo"));
}

} // namespace
