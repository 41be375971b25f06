// The cases that only Windows poses, run under wine: a full disk, and
// batch files, which read the status through ERRORLEVEL.

#include "programs.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace suite {
namespace {

// Wine has no full device. But it reports a write that a file-size limit
// cuts short as Windows reports a full disk. A shell on the Unix side,
// which wine starts, sets the limit for this one run.
TEST_P(EachProgram, RemovesAnOutputThatCouldNotBeWrittenWhole)
{
    write_file("kivo.exe", source(p.offset + p.length));
    const std::string exe = copy_program(p.name);
    // The case's folder, as the Unix side names it.
    ASSERT_EQ(std::system("winepath -u . >unix.dir"), 0);
    std::string here = read_file("unix.dir");
    here.erase(here.find_last_not_of("\r\n") + 1);
    const std::string command = "start /unix /bin/sh -c \"cd '" + here + "' && " + file_size_limit(p) +
                                WINE " " + exe +
                                " >run.out 2>run.err </dev/null; echo $? >run.tmp && mv run.tmp run.st\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // start does not wait for a Unix program. The shell's last file, run.st,
    // says that it is done.
    for (int tenths = 0; tenths < 600 && !fs::exists("run.st"); ++tenths)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists("run.st")) << "the shell did not finish in a minute";
    const result r{std::atoi(read_file("run.st").c_str()), read_file("run.out"), read_file("run.err")};
    expect_failed(r, p.writemsg);
    EXPECT_EQ(spellings(p.output), std::set<std::string>{});
}

// Batch files read the status through ERRORLEVEL, and `IF ERRORLEVEL 255`
// holds only for 255 and above. So a failure must arrive as 255, not as -1.
TEST_P(EachProgram, SetsErrorlevelForBatchFiles)
{
    const std::string exe = copy_program(p.name);
    write_file("check.bat", "@echo off\r\n" + exe + " >nul 2>nul\r\n"
                            "echo %ERRORLEVEL%\r\n"
                            "if errorlevel 255 echo failed\r\n");
    // The batch file ends with the status of its last command, as cmd sees it.
    EXPECT_EQ(std::system("check.bat >check.out"), 255);
    EXPECT_EQ(read_file("check.out"), "255\r\nfailed\r\n");

    write_file("kivo.exe", source(p.offset + p.length));
    EXPECT_EQ(std::system("check.bat >check.out"), 1);
    EXPECT_EQ(read_file("check.out"), "1\r\n");
}

// The batch example that comes with the programs, run by cmd: only a
// complete run, status 1, may count as one.
TEST_P(EachProgram, TheExampleBatchFileSaysFailedUnlessTheRunCompleted)
{
    write_file("extract.bat", example_batch_for(p, read_file(EXTRACT_BAT)));
    const auto batch = [] {
        std::system("extract.bat >batch.out 2>nul");
        return read_file("batch.out");
    };
    const std::string failed = "No sound data: see the message above.\r\n";

    // cmd sets ERRORLEVEL 9009 for a program that it cannot find.
    EXPECT_EQ(batch(), failed);

    // Statuses that no run of the program gives, but that a run which was
    // broken off may give: 0xC000013A, Ctrl-C's, is a negative ERRORLEVEL.
    const std::string exe = program_file(p.name);
    fs::copy_file(STANDIN, exe);
    for (const char *status : {"0", "2", "-1073741510"}) {
        SCOPED_TRACE(status);
        ASSERT_EQ(_putenv_s("KIVO_STANDIN_STATUS", status), 0);
        EXPECT_EQ(batch(), failed);
    }
    _putenv_s("KIVO_STANDIN_STATUS", "");
    fs::remove(exe);

    copy_program(p.name);
    EXPECT_EQ(batch(), failed);
    write_file("kivo.exe", source(p.offset + p.length));
    EXPECT_EQ(batch(), as_printed(p.writtenmsg + donemsg + "The sound data is in " + p.upper + ".\n"));
}

} // namespace
} // namespace suite
