// The cases that only Windows poses, run under wine: a full disk, files
// that another program holds open, a read-only output, a folder that may
// not be written, and batch files, which read the status through
// ERRORLEVEL.

#include "programs.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace suite {
namespace {

// Runs `commands` in a Unix shell on the Unix side of wine, in the current
// directory, and waits for them to end. start does not wait for a Unix
// program, so the shell's last step writes unix.done, which this waits
// for. Throws if the shell does not finish within a minute.
void on_unix(const std::string &commands)
{
    if (std::system("winepath -u . >unix.dir") != 0)
        throw std::runtime_error("winepath failed");
    std::string here = read_file("unix.dir");
    here.erase(here.find_last_not_of("\r\n") + 1);
    fs::remove("unix.done");
    const std::string command = "start /unix /bin/sh -c \"cd '" + here + "' && { " + commands +
                                "; }; echo done >unix.tmp && mv unix.tmp unix.done\"";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("start /unix failed: " + command);
    for (int tenths = 0; tenths < 600 && !fs::exists("unix.done"); ++tenths)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!fs::exists("unix.done"))
        throw std::runtime_error("the Unix shell did not finish in a minute: " + commands);
}

// Wine has no full device. But it reports a write that a file-size limit
// cuts short as Windows reports a full disk. A shell on the Unix side sets
// the limit for this one run.
TEST_P(EachProgram, RemovesAnOutputThatCouldNotBeWrittenWhole)
{
    write_file("kivo.exe", source(p.offset + p.length));
    const std::string exe = copy_program(p.name);
    on_unix(file_size_limit(p) + WINE " " + exe + " >run.out 2>run.err </dev/null; echo $? >run.st");
    const result r{std::atoi(read_file("run.st").c_str()), read_file("run.out"), read_file("run.err")};
    expect_failed(r, p.writemsg);
    EXPECT_EQ(spellings(p.output), std::set<std::string>{});
}

// What Windows players meet: the game or an editor holds a file open, the
// output has the read-only attribute, or the game's folder may not be
// written, as Program Files may not by a user without admin rights. Each
// run fails with the message of its step and 255. An earlier copy is as it
// was once the other program has let go, and no new output is left.
TEST_P(EachProgram, FailsWhereWindowsStopsItAndLeavesTheFilesAsTheyWere)
{
    const std::string output = "game\\" + p.output;
    std::vector<HANDLE> held;
    // Holds `name` open, as another program would that shares only `share`.
    const auto hold = [&held](const std::string &name, DWORD share) {
        const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw std::runtime_error("could not hold " + name + " open");
        held.push_back(h);
    };
    struct obstacle {
        const char *what;
        std::function<void()> put;
        std::string msg;
        bool earlier_copy; // an earlier copy is there, and must be left as it was
    };
    const obstacle obstacles[] = {
        {"the output held open, sharing nothing", [&] { hold(output, 0); }, p.createmsg, true},
        {"the output held open, sharing reading only", [&] { hold(output, FILE_SHARE_READ); }, p.createmsg, true},
        {"kivo.exe held open, sharing nothing", [&] { hold("game\\kivo.exe", 0); }, p.openmsg, false},
        {"kivo.exe held open, sharing writing only", [&] { hold("game\\kivo.exe", FILE_SHARE_WRITE); }, p.openmsg,
         false},
        {"the output read-only",
         [&] {
             if (!SetFileAttributesA(output.c_str(), FILE_ATTRIBUTE_READONLY))
                 throw std::runtime_error("could not make the output read-only");
         },
         p.createmsg, true},
        {"the folder closed to writing", [] { on_unix("chmod 555 game"); }, p.createmsg, false},
    };
    for (const obstacle &o : obstacles) {
        SCOPED_TRACE(o.what);
        fs::create_directory("game");
        write_file("game/kivo.exe", source(p.offset + p.length));
        if (o.earlier_copy)
            write_file(output, "earlier copy");
        fs::copy_file(programs_dir / program_file(p.name), fs::path("game") / program_file(p.name));
        o.put();
        // The run's own files go beside the game's folder, which may be closed.
        fs::current_path("game");
        const int status = std::system((program_file(p.name) + " >..\\run.out 2>..\\run.err").c_str());
        fs::current_path(dir_);
        for (const HANDLE h : held)
            CloseHandle(h);
        held.clear();
        expect_failed({status, read_file("run.out"), read_file("run.err")}, o.msg);
        on_unix("chmod 755 game");
        if (o.earlier_copy) {
            EXPECT_EQ(read_file(output), "earlier copy");
            SetFileAttributesA(output.c_str(), FILE_ATTRIBUTE_NORMAL);
        } else {
            EXPECT_FALSE(fs::exists(output));
        }
        fs::remove_all("game");
    }
}

// Batch files read the status through ERRORLEVEL, and `IF ERRORLEVEL n`
// holds only for n and above. So a failure must arrive as the one-byte
// status, 255, not as -1.
TEST_P(EachProgram, SetsErrorlevelForBatchFiles)
{
    const std::string exe = copy_program(p.name), failed = std::to_string(p.status_failed);
    write_file("check.bat", "@echo off\r\n" + exe + " >nul 2>nul\r\n"
                            "echo %ERRORLEVEL%\r\n"
                            "if errorlevel " + failed + " echo failed\r\n");
    // The batch file ends with the status of its last command, as cmd sees it.
    EXPECT_EQ(std::system("check.bat >check.out"), p.status_failed);
    EXPECT_EQ(read_file("check.out"), failed + "\r\nfailed\r\n");

    write_file("kivo.exe", source(p.offset + p.length));
    EXPECT_EQ(std::system("check.bat >check.out"), p.status_complete);
    EXPECT_EQ(read_file("check.out"), std::to_string(p.status_complete) + "\r\n");
}

// The batch example that comes with the programs, run by cmd: only a
// complete run, status 1, may count as one.
TEST_P(EachProgram, TheExampleBatchFileSaysFailedUnlessTheRunCompleted)
{
    const std::string example = example_batch_for(p, read_file(EXTRACT_BAT));
    write_file("extract.bat", example);
    const verdicts said = batch_verdicts(example);
    const auto batch = [] {
        std::system("extract.bat >batch.out 2>nul");
        return read_file("batch.out");
    };
    const std::string failed = as_printed(said.failed);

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
    EXPECT_EQ(batch(), as_printed(p.complete + said.complete));
}

} // namespace
} // namespace suite
