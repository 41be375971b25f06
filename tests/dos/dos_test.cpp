// The cases that every DOS machine runs beside the shared table: memory
// that DOS may leave a program short of, a full floppy, the batch example
// as DOS runs it, and the FreeDOS package's programs run from its BIN.

#include "batch_runs.h"

#include <algorithm>

namespace suite {
namespace {

// A .COM program gets the largest block of memory that DOS has free. If
// that cannot hold the buffer below the stack, the run must say so, not
// write over its own stack, and leave the output as it was. It runs in
// 4 KiB, room for the program but not for its buffer, and in blocks from
// the least that holds the program's file to past the least that it
// needs. Each run either completes or says that it cannot have the
// memory: it never hangs, and never prints anything else.
TEST_P(EachProgram, ReportsMemoryItCannotHaveAndLeavesTheOutputAlone)
{
    write_file("KIVO.EXE", source(p.offset + p.length));
    const auto least = static_cast<unsigned>(least_need(p) / 16);
    // Two edges lie below the least: the least block that holds the
    // program's file, and the stack's floor. Below the floor, the block
    // holds the file but not the program's data and the 1 KiB below the
    // stack, and the floor's check turns the run away. In paragraphs,
    //   least = (PSP + file + length + 1 KiB) / 16 (least_need), and
    //   floor = (PSP + file + data + 1 KiB) / 16,
    // so, as the data is at most need_beyond,
    //   least - length / 16 <= floor <= least - length / 16 + need_beyond / 16.
    const auto file = static_cast<unsigned>((256 + fs::file_size(programs_dir / program_file(p.name))) / 16);
#ifdef KIVO_DOS_PC
    // A PC takes most of a second for a run. So it tries every block
    // around the two edges, and every 16th block between and above them.
    const unsigned floor = least - static_cast<unsigned>(p.length / 16);
    const auto tried = [&](unsigned n) {
        return (n + 16 >= file && n <= file + 16) || (n + 8 >= floor && n <= floor + need_beyond / 16) ||
               (n - file) % 16 == 0;
    };
#else
    // DOSBox runs a program in milliseconds, so it tries every block.
    const auto tried = [](unsigned) { return true; };
#endif
    std::vector<unsigned> sizes = {256};
    for (unsigned n = file - 16; n < least - 8; ++n)
        if (tried(n))
            sizes.push_back(n);
    // And every block around the least that the run needs.
    for (unsigned n = least - 8; n <= (least_need(p) + need_beyond) / 16 + 8; ++n)
        sizes.push_back(n);
    sizes.erase(std::remove(sizes.begin() + 1, sizes.end(), 256u), sizes.end());
    const std::vector<batch_run> runs = run_in_blocks(p, sizes);
    EXPECT_EQ(runs[0].r.status, p.status_failed) << "in 4 KiB";
    const unsigned completed = expect_least_block(p, runs);
    // A player who frees the memory that the package's page asks for must
    // have a run that completes.
    EXPECT_LE(completed * 16, page_memory_kb(p) * 1024) << "the page asks for less than a run needs";
}

// DOS reports a full disk not as an error but as a write that moved fewer
// bytes than it was asked to. A floppy with less room left than the block
// shows it, written by the DOS's own FAT code. The machine checks the
// floppy's file system afterwards, so clusters that the cut copy left
// behind would fail the case too.
TEST_P(EachProgram, RemovesAnOutputCutShortByAFullFloppy)
{
    write_file("KIVO.EXE", source(p.offset + p.length));
    const std::string exe = copy_program(p.name);
    dos_options full;
    full.room = 1024;
    expect_failed(run_dos({dosrun(exe)}, "", full), p.writemsg);
    EXPECT_EQ(spellings(p.output), std::set<std::string>{});
}

// The batch example that comes with the programs, run as DOS runs it: it
// must tell a complete run from a failed one by ERRORLEVEL alone.
TEST_P(EachProgram, TheExampleBatchFileTellsARunFromAFailure)
{
    const std::string example = example_batch_for(p, read_file(EXTRACT_BAT));
    write_file("EXTRACT.BAT", example);
    const verdicts said = batch_verdicts(example);
    const std::string failed = as_printed(said.failed);
    const auto printed = [] { return shown_by_batch("EXTRACT.BAT"); };
    // What the shell or the program said comes before the batch's verdict.
    const auto says_failed = [&failed](const std::string &text) {
        return text.size() >= failed.size() && text.compare(text.size() - failed.size(), failed.size(), failed) == 0;
    };

    // DOS leaves ERRORLEVEL as it was, 0, for a program that it cannot find.
    const std::string missing = printed();
    EXPECT_TRUE(says_failed(missing)) << missing;

    copy_program(p.name);
    const std::string no_source = printed();
    EXPECT_TRUE(says_failed(no_source)) << no_source;

    write_file("KIVO.EXE", source(p.offset + p.length));
    EXPECT_EQ(printed(), as_printed(p.complete + said.complete));
}

// The FreeDOS package as a user gets it: made by cpack, or the one that
// KIVO_FREEDOS_PACKAGE names, such as a release's. It is unzipped onto the
// DOS drive, and each program runs from its BIN, on PATH, in a game's
// folder. tests/packages checks what the package holds.
TEST_F(CaseFolder, TheFreeDosPackageRunsFromAGameFolderWithItsBinOnPath)
{
    fs::create_directory("KIVOSND");
    fs::path package;
    if (const char *given = std::getenv("KIVO_FREEDOS_PACKAGE")) {
        package = given;
    } else {
        const fs::path made = fs::current_path().string() + ".cpack";
        ASSERT_EQ(std::system((CPACK " --config '" BUILD_DIR "/CPackConfig.cmake' -G ZIP -B '" + made.string() +
                               "' >'" + made.string() + ".log'").c_str()), 0)
            << read_file(made.string() + ".log");
        package = made / "KIVOSND.zip";
    }
    ASSERT_EQ(std::system(("cd KIVOSND && " CMAKE " -E tar xf '" + package.string() + "'").c_str()), 0);
    fs::create_directory("GAME");
    const std::string exe = pattern(farthest_block_end() + 100);
    write_file("GAME/KIVO.EXE", exe);
    const std::string out = case_drive + "\\RUN.OUT";
    std::vector<std::string> lines = {"SET PATH=" + case_drive + "\\KIVOSND\\BIN", "CD \\GAME"};
    std::string printed;
    for (const program &p : programs) {
        // The name as a user types it, which DOS finds on PATH as NAME.COM.
        const std::string typed = program_file(p.name).substr(0, p.name.size());
        lines.push_back(typed + (lines.size() == 2 ? " > " : " >> ") + out);
        printed += as_printed(p.complete);
    }
    const result r = run_dos(lines);
    EXPECT_EQ(r.status, programs.back().status_complete);
    EXPECT_EQ(r.out, printed);
    for (const program &p : programs)
        EXPECT_TRUE(same_bytes(read_file("GAME/" + p.upper), exe.substr(p.offset, p.length))) << p.upper;
}

#ifndef KIVO_DOS_PC
// DOSRUN's Ctrl-C hook takes the place of the hook that its other options
// need. So it refuses /C beside any of them, with a status of its own,
// rather than drop them and run the program. One machine shows it.
TEST_F(CaseFolder, DosrunRefusesCtrlCBesideAnotherOption)
{
    const program &p = programs[0];
    write_file("KIVO.EXE", pattern(p.offset + p.length));
    const std::string exe = copy_program(p.name), drive = case_drive + "\\";
    for (const std::string &other : {std::string("/2"), std::string("/F1:E05"), "/L" + drive + "RUN.LOG"}) {
        SCOPED_TRACE(other);
        const result r = run_dos({drive + "DOSRUN.COM /C " + other + " " + drive + "RUN.ERR " + drive + "RUN.ST 0 " +
                                  drive + exe + " > " + drive + "RUN.OUT"});
        EXPECT_EQ(r.status, 248);
        EXPECT_EQ(spellings(p.output), std::set<std::string>{});
    }
}

// An option that DOSRUN does not understand would run the program with
// other faults than the case meant, or none. So DOSRUN refuses it before
// it runs anything, with a status that says why, and names it in ERRFILE.
TEST_F(CaseFolder, DosrunRefusesAnOptionThatItDoesNotUnderstand)
{
    const program &p = programs[0];
    write_file("KIVO.EXE", pattern(p.offset + p.length));
    const std::string exe = copy_program(p.name), drive = case_drive + "\\";
    const struct {
        std::string options;
        int status;
        std::string why;
    } refused[] = {
        {"/X", 247, "/X is not an option of DOSRUN"},
        {"/CC", 247, "/CC is not an option of DOSRUN"},
        {"/L", 247, "/L is not an option of DOSRUN"},
        {"/F1:H /F2:H /F3:H", 247, "/F3:H is a fault past the two that DOSRUN takes"},
        {"/F0:E05", 246, "/F0:E05 names a call out of range"},
        {"/F49:E05", 246, "/F49:E05 names a call out of range"},
        {"/F257:E05", 246, "/F257:E05 names a call out of range"},
        {"/F:E05", 245, "/F:E05 has a character where a digit must be"},
        {"/F1E05", 245, "/F1E05 has a character where a digit must be"},
        {"/F1:EG5", 245, "/F1:EG5 has a character where a digit must be"},
        {"/F1:E5", 245, "/F1:E5 has a character where a digit must be"},
        {"/F1:X3", 245, "/F1:X3 has a character where a digit must be"},
        {"/F1:", 244, "/F1: names no kind of fault (E, H, Z or X)"},
        {"/F1:Q", 244, "/F1:Q names no kind of fault (E, H, Z or X)"},
        {"/F1:h", 244, "/F1:h names no kind of fault (E, H, Z or X)"},
        {"/F1:E055", 243, "/F1:E055 has text past the fault's end"},
        {"/F1:H5", 243, "/F1:H5 has text past the fault's end"},
        {"/F1:Z++", 243, "/F1:Z++ has text past the fault's end"},
        {"/F2:H /F1:Q", 244, "/F1:Q names no kind of fault (E, H, Z or X)"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.options);
        const result r = run_dos({drive + "DOSRUN.COM " + c.options + " " + drive + "RUN.ERR " + drive + "RUN.ST 0 " +
                                  drive + exe + " > " + drive + "RUN.OUT"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "DOSRUN: " + c.why + "\r\n");
        EXPECT_EQ(spellings(p.output), std::set<std::string>{});
    }
}

// DOS's references write an error code's hex digits in upper case, and a
// case may write them in either: DOSRUN reads both alike, as its log
// shows, which writes them back in upper case.
TEST_F(CaseFolder, DosrunReadsHexDigitsInEitherCase)
{
    const program &p = programs[0];
    write_file("KIVO.EXE", pattern(p.offset + p.length));
    const std::string exe = copy_program(p.name), drive = case_drive + "\\";
    std::string logs[2];
    for (const std::string fault : {"/F1:Eab", "/F1:EAB"}) {
        SCOPED_TRACE(fault);
        const result r = run_dos({drive + "DOSRUN.COM " + fault + " /L" + drive + "RUN.LOG " + drive + "RUN.ERR " +
                                  drive + "RUN.ST 0 " + drive + exe + " > " + drive + "RUN.OUT"});
        EXPECT_EQ(r.status, p.status_failed);
        EXPECT_EQ(r.err, as_printed(p.openmsg));
        logs[fault == "/F1:EAB"] = read_file("RUN.LOG");
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_NE(logs[1].find(" EAB"), std::string::npos) << logs[1];
}
#endif

} // namespace
} // namespace suite
