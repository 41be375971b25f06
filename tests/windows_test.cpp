// The cases that only Windows poses, run under wine: a full disk, and
// batch files, which read the status through ERRORLEVEL.

#include "tool.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace suite {
namespace {

// Wine has no full device, but it reports a write that a file-size limit
// cuts short as Windows reports a full disk. The limit is set on the Unix
// side, in a shell that wine starts, for the run alone.
TEST_P(Tool, RemovesAnOutputThatCouldNotBeWrittenWhole)
{
    write_file("kivo.exe", source(t.offset + t.length));
    const std::string exe = install(t.program);
    // The case's folder as the Unix side names it.
    ASSERT_EQ(std::system("winepath -u . >unix.dir"), 0);
    std::string here = read_file("unix.dir");
    here.erase(here.find_last_not_of("\r\n") + 1);
    // Half the block or less, as on Linux, in the shell's 512-byte blocks.
    const std::string blocks = std::to_string(std::max<std::size_t>(1, t.length / 1024));
    const std::string command = "start /unix /bin/sh -c \"cd '" + here + "' && ulimit -f " + blocks +
                                " && trap '' XFSZ && " WINE " " + exe +
                                " >run.out 2>run.err </dev/null; echo $? >run.tmp && mv run.tmp run.st\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // start does not wait for a Unix program: the shell's last file says it is done.
    for (int tenths = 0; tenths < 600 && !fs::exists("run.st"); ++tenths)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists("run.st")) << "the shell did not finish in a minute";
    const result r{std::atoi(read_file("run.st").c_str()), read_file("run.out"), read_file("run.err")};
    expect_failed(r, t.writemsg);
    EXPECT_EQ(spellings(t.outname), std::set<std::string>{});
}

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

// The batch example that comes with the programs, run by cmd: only a
// complete run, status 1, may count as one.
TEST_F(Tools, TheExampleBatchFileSaysFailedUnlessTheRunCompleted)
{
    fs::copy_file(EXTRACT_BAT, "extract.bat");
    const auto batch = [] {
        std::system("extract.bat >batch.out 2>nul");
        return read_file("batch.out");
    };
    const std::string failed = "No sound data: see the message above.\r\n";

    // cmd sets 9009 for a program it cannot find.
    EXPECT_EQ(batch(), failed);

    // Statuses that no run of the program gives, but a broken-off one may:
    // 0xC000013A is Ctrl-C's, a negative ERRORLEVEL.
    fs::copy_file(STANDIN, "kivosnd.exe");
    for (const char *status : {"0", "2", "-1073741510"}) {
        SCOPED_TRACE(status);
        ASSERT_EQ(_putenv_s("KIVO_STANDIN_STATUS", status), 0);
        EXPECT_EQ(batch(), failed);
    }
    _putenv_s("KIVO_STANDIN_STATUS", "");
    fs::remove("kivosnd.exe");

    install("kivosnd");
    EXPECT_EQ(batch(), failed);
    write_file("kivo.exe", pattern(tools[0].offset + tools[0].length));
    EXPECT_EQ(batch(), "SOUNDS.KVO written...\r\nDone.\r\nThe sound data is in SOUNDS.KVO.\r\n");
}

} // namespace
} // namespace suite
