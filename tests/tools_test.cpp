// The built programs, run as a user runs them: in the directory that holds
// kivo.exe, with stdout, stderr and the exit status checked exactly. Every
// machine runs these cases; each machine's own stand in files of their own.

#include "tool.h"

namespace suite {
namespace {

TEST_P(Tool, CopiesTheBlockByteForByte)
{
    // The source ends exactly at the block, one byte past it, or well beyond it; the copy must be
    // the same each time. Only the first size creates the output, as the later two find the copy
    // from the run before.
    for (std::size_t size : {t.offset + t.length, t.offset + t.length + 1, t.offset + 3 * t.length}) {
        SCOPED_TRACE(size);
        write_file("kivo.exe", source(size));
        expect_done(run(t.program));
        EXPECT_TRUE(same_bytes(read_file(new_name(t)), block()));
        // The lookup ignores case, so a second file under another spelling would show up here as
        // an extra entry.
        EXPECT_EQ(spellings(t.outname), std::set<std::string>{new_name(t)});
    }
}

TEST_P(Tool, ReplacesALongerOutputAndCutsItToLength)
{
    write_file("kivo.exe", source(t.offset + t.length));
    // The old content is three blocks long, so an output that was overwritten but not cut would
    // still differ in size.
    write_file(t.outname, std::string(3 * t.length, '\xee'));
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
}

TEST_P(Tool, IgnoresArguments)
{
    write_file("kivo.exe", source(t.offset + t.length));
    for (const char *args : {" /?", " --help", " -h -v", " other.exe out.bin"}) {
        SCOPED_TRACE(args);
        expect_done(run(t.program, args));
        EXPECT_TRUE(same_bytes(read_file(new_name(t)), block()));
        EXPECT_FALSE(fs::exists("out.bin"));
    }
}

// Each of these fails before the output is opened, so an earlier copy must
// survive it and no new one may appear.
TEST_P(Tool, FailsBeforeTouchingTheOutput)
{
    struct failure {
        const char *what;
        bool has_source;
        std::size_t size;
        const char *msg;
    };
    // The sizes sit on the edges of the block. With an offset of 10 and a length of 7, sizes 9, 10
    // and 16 must all fail, and 17 would be the first to succeed.
    const failure failures[] = {
        {"no source", false, 0, openmsg},
        {"empty source", true, 0, readmsg},
        {"source ends before the block", true, t.offset - 1, readmsg},
        {"source ends at the block", true, t.offset, readmsg},
        {"source one byte short", true, t.offset + t.length - 1, readmsg},
    };
    for (const failure &f : failures) {
        for (bool earlier_copy : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (earlier_copy ? ", earlier copy" : ""));
            // All rounds share one directory, so what the last one left is cleared first; removing
            // a file that is not there is no error.
            fs::remove("kivo.exe");
            fs::remove(t.outname);
            if (f.has_source)
                write_file("kivo.exe", source(f.size));
            if (earlier_copy)
                write_file(t.outname, "earlier copy");
            expect_failed(run(t.program), f.msg);
            if (earlier_copy)
                EXPECT_EQ(read_file(t.outname), "earlier copy");
            else
                EXPECT_EQ(spellings(t.outname), std::set<std::string>{});
        }
    }
}

TEST_P(Tool, CannotCreateAnOutputThatIsADirectory)
{
    // The source is complete, so only the output can make this run fail.
    write_file("kivo.exe", source(t.offset + t.length));
    fs::create_directory(t.outname);
    expect_failed(run(t.program), t.createmsg);
    EXPECT_TRUE(fs::is_directory(t.outname));
}

TEST_P(Tool, LeavesAReadOnlyOutputAsItWas)
{
    write_file("kivo.exe", source(t.offset + t.length));
    write_file(t.outname, "earlier copy");
    fs::permissions(t.outname, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Runs as another user where need be, because a superuser could write to the file despite its
    // permissions.
    expect_failed(run(t.program, "", unprivileged()), t.createmsg);
    EXPECT_EQ(read_file(t.outname), "earlier copy");
}

TEST_P(Tool, FindsTheSourceInAnyCase)
{
    for (const char *name : {"KIVO.EXE", "Kivo.Exe", "kIVO.exe"}) {
        SCOPED_TRACE(name);
        // Each spelling gets an empty folder. Where names ignore case, writing to an existing file
        // would keep its old spelling and the new one would go untested.
        fs::remove_all(dir_ / "kivo-case");
        fs::create_directory(dir_ / "kivo-case");
        fs::current_path(dir_ / "kivo-case");
        write_file(name, source(t.offset + t.length));
        expect_done(run(t.program));
        EXPECT_TRUE(same_bytes(read_file(new_name(t)), block()));
        EXPECT_EQ(spellings(t.outname), std::set<std::string>{new_name(t)});
        // Steps out again, since a current directory cannot be removed on every platform and the
        // next round removes this one.
        fs::current_path(dir_);
    }
}

TEST_P(Tool, ReplacesAnUpperCaseOutputRatherThanAddingOne)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    // Twice the block's length, so the run must also cut the file it finds.
    write_file(t.upper, std::string(2 * t.length, 'x'));
    expect_done(run(t.program));
    EXPECT_EQ(spellings(t.outname), std::set<std::string>{t.upper});
    EXPECT_TRUE(same_bytes(read_file(t.upper), block()));
}

INSTANTIATE_TEST_SUITE_P(Both, Tool, testing::ValuesIn(tools), tool_name);

TEST_F(Tools, BothRunInOneDirectoryWithoutTouchingEachOther)
{
    // One source long enough for every program's block, with 100 bytes to spare.
    const std::string exe = pattern(reach() + 100);
    write_file("kivo.exe", exe);
    for (const tool &t : tools) {
        const result r = run(t.program);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, text(std::string(t.writtenmsg) + donemsg));
    }
    // Checked only after all the programs have run, so that damage by a later one to an earlier
    // one's output is seen.
    for (const tool &t : tools)
        EXPECT_TRUE(same_bytes(read_file(new_name(t)), exe.substr(t.offset, t.length))) << t.outname;
}

} // namespace
} // namespace suite
