// The cases that every DOS machine runs beside the shared table: memory
// that a DOS kernel may leave a program short of, and the batch example,
// as DOS runs it.

#include "memory.h"

namespace suite {
namespace {

// A .COM program gets the largest block of memory that DOS has free. Where
// that cannot hold the buffer below the stack, the run must say so, not
// write over its own stack, and leave the output as it was: in 4 KiB,
// room for the program and not for its buffer, and in every block short
// of what it needs; in the least block that holds that, it completes.
TEST_P(Tool, ReportsMemoryItCannotHaveAndLeavesTheOutputAlone)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    std::vector<unsigned> sizes = {256};
    for (auto n = static_cast<unsigned>(least_need(t) / 16 - 4); n <= (least_need(t) + need_beyond) / 16 + 4; ++n)
        sizes.push_back(n);
    const std::vector<block_run> runs = run_in_blocks(t, sizes);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].status, 255u);
    expect_least_block(t, runs);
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
