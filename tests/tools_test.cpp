// The built programs, run as a user runs them: in the directory that holds
// kivo.exe, with stdout, stderr and the exit status checked exactly.

#include "workdir.h"

#include <cstdlib>
#include <set>
#include <strings.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

struct tool {
    const char *program;
    std::size_t offset;
    std::size_t length;
    const char *outname;
    const char *upper; // the output name as DOS media spell it
    const char *createmsg;
    const char *writemsg;
    const char *writtenmsg;
};

const tool tools[] = {
    {"kivosnd", 115936, 4756, "sounds.kvo", "SOUNDS.KVO", "Couldn't create SOUNDS.KVO\n",
     "Couldn't write SOUNDS.KVO\n", "SOUNDS.KVO written...\n"},
    {"kivo2snd", 154048, 6248, "sounds.kv2", "SOUNDS.KV2", "Couldn't create SOUNDS.KV2\n",
     "Couldn't write SOUNDS.KV2\n", "SOUNDS.KV2 written...\n"},
};

// Names the case in test listings by its program rather than its bytes.
void PrintTo(const tool &t, std::ostream *os)
{
    *os << t.program;
}

const char openmsg[] = "Couldn't open KIVO.EXE.\n";
const char readmsg[] = "Couldn't read KIVO.EXE.\n";
const char donemsg[] = "Done.\n";

// Taken while the current directory is still the one the tests start in.
const fs::path tools_dir = fs::absolute(TOOLS_DIR);

// Messages go out on text streams, so they reach a file or the console with
// the platform's line end.
std::string text(std::string msg)
{
#ifdef _WIN32
    for (std::size_t at = 0; (at = msg.find('\n', at)) != std::string::npos; at += 2)
        msg.insert(at, 1, '\r');
#endif
    return msg;
}

struct result {
    int status;
    std::string out;
    std::string err;
};

// The program is copied beside kivo.exe first, so that a case may run it as
// another user who cannot read the build tree.
std::string install(const char *program)
{
    const std::string exe = std::string(program) + EXE_SUFFIX;
    fs::copy_file(tools_dir / exe, exe, fs::copy_options::skip_existing);
    return exe;
}

result run(const char *program, const std::string &args = "", const std::string &as = "")
{
    const std::string exe = install(program);
#ifdef _WIN32
    const std::string command = as + exe + args + " >run.out 2>run.err";
    const int status = std::system(command.c_str());
#else
    const std::string command = as + TOOL_RUNNER "./" + exe + args + " >run.out 2>run.err </dev/null";
    const int wait = std::system(command.c_str());
    const int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
#endif
    return {status, read_file("run.out"), read_file("run.err")};
}

// Blocks differ in thousands of bytes; say where, rather than print them.
testing::AssertionResult same_bytes(const std::string &got, const std::string &want)
{
    if (got == want)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were expected, first difference at byte " << at;
}

// The entries of the current directory that DOS would take for `name`.
std::set<std::string> spellings(const char *name)
{
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator("."))
        if (strcasecmp(entry.path().filename().string().c_str(), name) == 0)
            found.insert(entry.path().filename().string());
    return found;
}

class Tool : public Workdir, public testing::WithParamInterface<tool> {
protected:
    const tool &t = GetParam();

    std::string source(std::size_t size) const { return pattern(size); }
    std::string block() const { return pattern(t.offset + t.length).substr(t.offset); }

    void expect_done(const result &r) const
    {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, text(std::string(t.writtenmsg) + donemsg));
        EXPECT_EQ(r.err, "");
    }

    void expect_failed(const result &r, const std::string &msg) const
    {
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, text(msg));
    }
};

TEST_P(Tool, CopiesTheBlockByteForByte)
{
    for (std::size_t size : {t.offset + t.length, t.offset + t.length + 1, t.offset + 3 * t.length}) {
        SCOPED_TRACE(size);
        write_file("kivo.exe", source(size));
        expect_done(run(t.program));
        EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
        EXPECT_EQ(spellings(t.outname), std::set<std::string>{t.outname});
    }
}

TEST_P(Tool, ReplacesALongerOutputAndCutsItToLength)
{
    write_file("kivo.exe", source(t.offset + t.length));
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
        EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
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
                EXPECT_FALSE(fs::exists(t.outname));
        }
    }
}

TEST_P(Tool, CannotCreateAnOutputThatIsADirectory)
{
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
    std::string as;
#ifndef _WIN32
    // Permission bits do not stop root, so root runs the case as nobody.
    if (geteuid() == 0) {
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
#endif
    expect_failed(run(t.program, "", as), t.createmsg);
    EXPECT_EQ(read_file(t.outname), "earlier copy");
}

#ifndef _WIN32
TEST_P(Tool, RemovesAnOutputThatCouldNotBeWrittenWhole)
{
    write_file("kivo.exe", source(t.offset + t.length));
    fs::create_symlink("/dev/full", t.outname);
    expect_failed(run(t.program), t.writemsg);
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.outname)));
}
#endif

#ifdef _WIN32
// Batch files read the status through ERRORLEVEL, and `IF ERRORLEVEL 255`
// holds for 255 and above only: a failure must arrive as 255, not as -1.
TEST_P(Tool, SetsErrorlevelForBatchFiles)
{
    const std::string exe = install(t.program);
    write_file("check.bat", "@echo off\r\n" + exe + " >nul 2>nul\r\n"
                            "echo %ERRORLEVEL%\r\n"
                            "if errorlevel 255 echo failed\r\n");
    // The batch file ends with the status of its last command, as cmd sees it.
    EXPECT_EQ(std::system("check.bat >check.out"), 255);
    EXPECT_EQ(read_file("check.out"), "255\r\nfailed\r\n");

    write_file("kivo.exe", source(t.offset + t.length));
    EXPECT_EQ(std::system("check.bat >check.out"), 1);
    EXPECT_EQ(read_file("check.out"), "1\r\n");
}
#endif

TEST_P(Tool, FindsTheSourceInAnyCase)
{
    for (const char *name : {"KIVO.EXE", "Kivo.Exe", "kIVO.exe"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir_ / "kivo-case");
        fs::create_directory(dir_ / "kivo-case");
        fs::current_path(dir_ / "kivo-case");
        write_file(name, source(t.offset + t.length));
        expect_done(run(t.program));
        EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
        // A new output is created as spelled, in lower case.
        EXPECT_EQ(spellings(t.outname), std::set<std::string>{t.outname});
        fs::current_path(dir_);
    }
}

TEST_P(Tool, ReplacesAnUpperCaseOutputRatherThanAddingOne)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    write_file(t.upper, std::string(2 * t.length, 'x'));
    expect_done(run(t.program));
    EXPECT_EQ(spellings(t.outname), std::set<std::string>{t.upper});
    EXPECT_TRUE(same_bytes(read_file(t.upper), block()));
}

#ifndef _WIN32
// Cases that only a file system which tells case apart can pose.
TEST_P(Tool, PrefersTheExactSpellingOverOtherCases)
{
    write_file("KIVO.EXE", source(t.offset + t.length) + "upper");
    write_file("kivo.exe", pattern(t.offset + t.length, 2));
    write_file("SOUNDS.KVO", "other case");
    write_file("SOUNDS.KV2", "other case");
    write_file(t.outname, "earlier copy");
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), pattern(t.offset + t.length, 2).substr(t.offset)));
    EXPECT_EQ(read_file(t.upper), "other case");
}

TEST_P(Tool, TakesTheFirstOfSeveralOtherSpellingsInByteOrder)
{
    write_file("kIVO.EXE", pattern(t.offset + t.length, 3));
    write_file("KIVO.EXE", source(t.offset + t.length));
    write_file("Kivo.exe", pattern(t.offset + t.length, 4));
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
}
#endif

INSTANTIATE_TEST_SUITE_P(Both, Tool, testing::ValuesIn(tools),
                         [](const testing::TestParamInfo<tool> &info) { return info.param.program; });

class Tools : public Workdir {};

TEST_F(Tools, BothRunInOneDirectoryWithoutTouchingEachOther)
{
    const std::string exe = pattern(tools[1].offset + tools[1].length + 100);
    write_file("kivo.exe", exe);
    for (const tool &t : tools) {
        const result r = run(t.program);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, text(std::string(t.writtenmsg) + donemsg));
    }
    for (const tool &t : tools)
        EXPECT_TRUE(same_bytes(read_file(t.outname), exe.substr(t.offset, t.length))) << t.outname;
}

} // namespace
