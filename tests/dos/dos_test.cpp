// The cases that every DOS machine runs beside the shared table: memory
// that a DOS kernel may leave a program short of, and the batch example,
// as DOS runs it.

#include "tool.h"

namespace suite {
namespace {

// A .COM program gets the largest block of memory that DOS has free. Where
// that cannot hold the buffer below the stack, the run must say so, not
// write over its own stack; with the least memory doc/DOS.md gives, it
// completes.
TEST_P(Tool, ReportsMemoryItCannotHaveAndLeavesTheOutputAlone)
{
    write_file("kivo.exe", source(t.offset + t.length));
    write_file(t.outname, "earlier copy");
    // 4 KiB: room for the program, not for its buffer; and one paragraph
    // short of what the run needs.
    const unsigned least = least_paragraphs(t.program);
    for (unsigned paragraphs : {256u, least - 1}) {
        SCOPED_TRACE(paragraphs);
        expect_failed(run_dos({dosrun(install(t.program), paragraphs)}), allocmsg);
        EXPECT_EQ(read_file(t.outname), "earlier copy");
    }
    expect_done(run_dos({dosrun(install(t.program), least)}));
    EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
}

// The batch example that comes with the programs, run as DOS runs it: it
// must tell a complete run from a failed one by ERRORLEVEL alone.
TEST_F(Tools, TheExampleBatchFileTellsARunFromAFailure)
{
    fs::copy_file(EXTRACT_BAT, "EXTRACT.BAT");
    const std::string failed = "No sound data: see the message above.\r\n";
    const auto printed = [] { return shown_by_batch("EXTRACT.BAT"); };

    // What the shell or the program said comes before the batch's verdict.
    const auto says_failed = [&failed](const std::string &text) {
        return text.size() >= failed.size() && text.compare(text.size() - failed.size(), failed.size(), failed) == 0;
    };

    // A program that is not found leaves ERRORLEVEL as it was, 0.
    const std::string missing = printed();
    EXPECT_TRUE(says_failed(missing)) << missing;

    install("kivosnd");
    const std::string no_source = printed();
    EXPECT_TRUE(says_failed(no_source)) << no_source;

    write_file("kivo.exe", pattern(tools[0].offset + tools[0].length));
    EXPECT_EQ(printed(), "SOUNDS.KVO written...\r\nDone.\r\nThe sound data is in SOUNDS.KVO.\r\n");
}

} // namespace
} // namespace suite
