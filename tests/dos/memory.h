#ifndef TESTS_DOS_MEMORY_H
#define TESTS_DOS_MEMORY_H

// Runs of a DOS program in blocks of memory of one size after another, and
// what they must show: a DOS kernel loads a .COM into whatever block it
// has free, however little that holds.

#include "tool.h"

namespace suite {

/// What a run in a block of `paragraphs` did: DOSRUN's status (254 where
/// DOS would not load the program there), what it printed, and the output
/// file after it, which held "earlier copy" as the run began.
struct block_run {
    unsigned paragraphs, status;
    std::string out, err, output;
};

/// Runs `t`'s program in the case's folder in one machine, once in a block
/// of each of `sizes` paragraphs, through DOSRUN.
inline std::vector<block_run> run_in_blocks(const tool &t, const std::vector<unsigned> &sizes)
{
    const std::string exe = install(t.program), drive = case_drive + "\\";
    for (const char *folder : {"E", "O", "S", "T"})
        fs::create_directory(folder);
    write_file("EARLIER", "earlier copy");
    std::vector<std::string> lines;
    for (unsigned n : sizes) {
        const std::string at = std::to_string(n);
        lines.push_back("COPY " + drive + "EARLIER " + t.upper + " > NUL");
        lines.push_back(drive + "DOSRUN.COM " + drive + "E\\" + at + ".ERR " + drive + "T\\" + at + ".ST " + at + " " +
                        drive + exe + " > " + drive + "O\\" + at + ".OUT");
        lines.push_back("COPY " + t.upper + " " + drive + "S\\" + at + ".OUT > NUL");
        lines.push_back("DEL " + t.upper);
    }
    dos_options long_run;
    long_run.seconds = 600;
    const result session = run_dos(lines, "", long_run);
    EXPECT_NE(session.status, -1) << session.err;
    std::vector<block_run> runs;
    for (unsigned n : sizes) {
        const std::string at = std::to_string(n);
        if (!fs::exists("T/" + at + ".ST")) {
            ADD_FAILURE() << "the run in " << n << " paragraphs did not end:\n" << session.console;
            break;
        }
        runs.push_back({n, static_cast<unsigned>(std::stoul(read_file("T/" + at + ".ST"))),
                        read_file("O/" + at + ".OUT"), read_file("E/" + at + ".ERR"), read_file("S/" + at + ".OUT")});
    }
    return runs;
}

/// The least that a run can need, in bytes: the PSP, the program's file,
/// its buffer and the 1 KiB that the DOS layer keeps free below the stack.
inline std::size_t least_need(const tool &t)
{
    return 256 + fs::file_size(tools_dir / program_file(t.program)) + t.length + 1024;
}

/// What a run may need beyond that: its data, its deepest calls and the
/// copy of the environment that DOS makes for it.
inline constexpr std::size_t need_beyond = 512;

/// Each run, in blocks of ascending sizes, either completes or says that it
/// cannot have the memory and leaves the output as it was; from the least
/// block that one completes in, every larger one does; and that least
/// block holds what the run needs, and not much more.
inline void expect_least_block(const tool &t, const std::vector<block_run> &runs)
{
    const std::string block = pattern(t.offset + t.length).substr(t.offset);
    unsigned least = 0, loaded = 0;
    for (const block_run &r : runs) {
        SCOPED_TRACE(r.paragraphs);
        if (r.status == 254) // DOSRUN: DOS would not load the program there
            continue;
        ++loaded;
        if (least != 0) {
            EXPECT_EQ(r.status, 1u) << "a run failed in a larger block than one completed in";
        }
        if (r.status == 1) {
            EXPECT_EQ(r.out, text(t.writtenmsg + donemsg));
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(same_bytes(r.output, block));
            if (least == 0)
                least = r.paragraphs;
        } else {
            EXPECT_EQ(r.status, 255u);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, text(allocmsg));
            EXPECT_EQ(r.output, "earlier copy");
        }
    }
    EXPECT_GT(loaded, 0u);
    ASSERT_NE(least, 0u) << "no run completed";
    EXPECT_GE(least * 16, least_need(t)) << "a run completed in less than it needs";
    EXPECT_LE(least * 16, least_need(t) + need_beyond) << "a run needs more than its program, buffer and stack";
}

} // namespace suite

#endif
