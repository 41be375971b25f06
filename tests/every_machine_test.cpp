// The cases that every machine runs. Each runs the built programs as a
// user runs them, in the folder that holds kivo.exe, and checks the exit
// status, standard output and standard error exactly. The cases that only
// one machine can pose are in that machine's folder.

#include "programs.h"

namespace suite {
namespace {

TEST_P(EachProgram, CopiesTheBlockByteForByte)
{
    for (std::size_t size : {p.offset + p.length, p.offset + p.length + 1, p.offset + 3 * p.length}) {
        SCOPED_TRACE(size);
        write_file("kivo.exe", source(size));
        expect_done(run(p.name));
        EXPECT_TRUE(same_bytes(read_file(new_output_name(p)), block()));
        EXPECT_EQ(spellings(p.output), std::set<std::string>{new_output_name(p)});
    }
}

TEST_P(EachProgram, ReplacesALongerOutputAndCutsItToLength)
{
    write_file("kivo.exe", source(p.offset + p.length));
    write_file(p.output, std::string(3 * p.length, '\xee'));
    expect_done(run(p.name));
    EXPECT_TRUE(same_bytes(read_file(p.output), block()));
}

#ifdef MACHINE_HOLDS_UNICODE_NAMES
// A game may sit in a folder whose name is not ASCII.
TEST_P(EachProgram, RunsInAFolderWhoseNameIsNotAscii)
{
    for (const char *name : {u8"Spiele f\u00fcr Kinder", u8"\u30b2\u30fc\u30e0"})
        expect_done_in(fs::u8path(name));
}
#endif

TEST_P(EachProgram, IgnoresArguments)
{
    write_file("kivo.exe", source(p.offset + p.length));
    for (const char *args : {" /?", " --help", " -h -v", " other.exe out.bin"}) {
        SCOPED_TRACE(args);
        expect_done(run(p.name, args));
        EXPECT_TRUE(same_bytes(read_file(new_output_name(p)), block()));
        EXPECT_FALSE(fs::exists("out.bin"));
    }
}

// Each of these fails before the output is opened, so an earlier copy must
// survive it and no new one may appear.
TEST_P(EachProgram, FailsBeforeTouchingTheOutput)
{
    struct failure {
        const char *what;
        bool has_source;
        std::size_t size;
        std::string msg;
    };
    const failure failures[] = {
        {"no source", false, 0, p.openmsg},
        {"empty source", true, 0, p.readmsg},
        {"source ends before the block", true, p.offset - 1, p.readmsg},
        {"source ends at the block", true, p.offset, p.readmsg},
        {"source one byte short", true, p.offset + p.length - 1, p.readmsg},
    };
    for (const failure &f : failures) {
        for (bool earlier_copy : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (earlier_copy ? ", earlier copy" : ""));
            fs::remove("kivo.exe");
            fs::remove(p.output);
            if (f.has_source)
                write_file("kivo.exe", source(f.size));
            if (earlier_copy)
                write_file(p.output, "earlier copy");
            expect_failed(run(p.name), f.msg);
            if (earlier_copy)
                EXPECT_EQ(read_file(p.output), "earlier copy");
            else
                EXPECT_EQ(spellings(p.output), std::set<std::string>{});
        }
    }
}

TEST_P(EachProgram, CannotCreateAnOutputThatIsADirectory)
{
    write_file("kivo.exe", source(p.offset + p.length));
    fs::create_directory(p.output);
    expect_failed(run(p.name), p.createmsg);
    EXPECT_TRUE(fs::is_directory(p.output));
}

// A read-only output keeps its bytes, whether or not the user may write
// its folder. Where the user may, a program could remove the file and make
// it again, which it must not.
TEST_P(EachProgram, LeavesAReadOnlyOutputAsItWas)
{
    const std::string as = unprivileged();
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms closed = fs::perms::owner_all | read_only | fs::perms::group_exec | fs::perms::others_exec;
    for (const fs::perms folder : {closed, fs::perms::all}) {
        SCOPED_TRACE(folder == closed ? "in a folder closed to the user" : "in a folder that the user may write");
        const fs::path here = dir_ / (folder == closed ? "closed" : "open");
        fs::create_directory(here);
        fs::current_path(here);
        write_file("kivo.exe", source(p.offset + p.length));
        write_file(p.output, "earlier copy");
        fs::permissions(p.output, read_only);
        fs::permissions(here, folder);
        expect_failed(run(p.name, "", as), p.createmsg);
        EXPECT_EQ(read_file(p.output), "earlier copy");
        fs::current_path(dir_);
    }
}

// A kivo.exe that the user may not write, as a copy from a CD-ROM or one
// with DOS's read-only attribute is, is read and copied all the same.
TEST_P(EachProgram, CopiesAReadOnlySource)
{
    const std::string as = unprivileged();
    fs::permissions(dir_, fs::perms::all);
    write_file("kivo.exe", source(p.offset + p.length));
    fs::permissions("kivo.exe", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    expect_done(run(p.name, "", as));
    EXPECT_TRUE(same_bytes(read_file(new_output_name(p)), block()));
}

TEST_P(EachProgram, FindsTheSourceInAnyCase)
{
    for (const char *name : {"KIVO.EXE", "Kivo.Exe", "kIVO.exe"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir_ / "kivo-case");
        fs::create_directory(dir_ / "kivo-case");
        fs::current_path(dir_ / "kivo-case");
        write_file(name, source(p.offset + p.length));
        expect_done(run(p.name));
        EXPECT_TRUE(same_bytes(read_file(new_output_name(p)), block()));
        EXPECT_EQ(spellings(p.output), std::set<std::string>{new_output_name(p)});
        fs::current_path(dir_);
    }
}

TEST_P(EachProgram, ReplacesAnUpperCaseOutputRatherThanAddingOne)
{
    write_file("KIVO.EXE", source(p.offset + p.length));
    write_file(p.upper, std::string(2 * p.length, 'x'));
    expect_done(run(p.name));
    EXPECT_EQ(spellings(p.output), std::set<std::string>{p.upper});
    EXPECT_TRUE(same_bytes(read_file(p.upper), block()));
}

INSTANTIATE_TEST_SUITE_P(, EachProgram, testing::ValuesIn(programs), program_name);

// Each program writes a file of its own, so they can share a folder.
TEST_F(CaseFolder, EveryProgramRunsInOneFolderWithoutTouchingAnother)
{
    const std::string exe = pattern(farthest_block_end() + 100);
    write_file("kivo.exe", exe);
    for (const program &p : programs) {
        const result r = run(p.name);
        EXPECT_EQ(r.status, p.status_complete);
        EXPECT_EQ(r.out, as_printed(p.complete));
    }
    for (const program &p : programs)
        EXPECT_TRUE(same_bytes(read_file(new_output_name(p)), exe.substr(p.offset, p.length))) << p.output;
}

} // namespace
} // namespace suite
