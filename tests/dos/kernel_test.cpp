// The cases that only a DOS kernel poses, in a PC that QEMU emulates: its
// own floppy, full or write-protected, Ctrl-C from its keyboard, and any
// block of memory that it loads a program into.

#include "tool.h"

namespace suite {
namespace {

// DOS reports a full disk not as an error but as a write that moved fewer
// bytes than it was asked to. A floppy with less room left than the block
// shows it, written by the DOS's own FAT code.
TEST_P(Tool, RemovesAnOutputCutShortByAFullFloppy)
{
    const std::size_t room = 1024;
    write_file("KIVO.EXE", source(t.offset + t.length));
    const std::string exe = install(t.program);
    // The case's own drive is the floppy.
    dos_options full;
    full.room = room;
    expect_failed(run_dos({dosrun(exe)}, "", full), t.writemsg);
    EXPECT_EQ(spellings(t.outname), std::set<std::string>{});
}

// A write-protected floppy, a drive that is not ready or a failing disk
// make DOS meet a critical error. It must fail the call that met it, which
// the run then reports, rather than ask "Abort, Retry, Ignore, Fail?",
// which no batch file can answer: a prompt would wait until the machine
// is stopped.
TEST_P(Tool, ReportsAWriteProtectedFloppyWithoutAsking)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    const std::string exe = install(t.program);
    dos_options protected_floppy;
    protected_floppy.write_protected = true;
    const result r =
        run_dos({"A:\\DOSRUN.COM A:\\RUN.ERR A:\\RUN.ST 0 B:\\" + exe + " > A:\\RUN.OUT"}, "", protected_floppy);
    expect_failed(r, t.createmsg);
    EXPECT_EQ(spellings(t.outname), std::set<std::string>{});
}

// Ctrl-C pressed while the output is being written would end the run
// through DOS, with ERRORLEVEL 0 and a cut copy left behind; the run
// ignores it and ends as it would have. DOS looks for Ctrl-C at every call
// with BREAK ON, and on the keyboard, not on the serial console.
TEST_P(Tool, IgnoresCtrlCWhileItWritesTheOutput)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    const std::string exe = install(t.program);
    result r = run_dos({"CTTY CON", "BREAK ON",
                        "B:\\DOSRUN.COM /C B:\\RUN.ERR B:\\RUN.ST 0 B:\\" + exe + " > B:\\RUN.OUT"});
#ifdef KIVO_MSDOS
    // MS-DOS echoes the Ctrl-C it has taken, before it asks the program
    // what to do with it, on standard output, which is the file here.
    EXPECT_EQ(r.out.substr(0, 4), "^C\r\n");
    r.out.erase(0, 4);
#endif
    expect_done(r);
    EXPECT_TRUE(same_bytes(read_file(new_name(t)), block()));
}

// A DOS kernel loads a .COM into whatever block is free, however little it
// holds. In every block from one that holds little more than the file to a
// little past the least the run needs, a run either completes or says that
// it cannot have the memory, touching no file: it never hangs, and never
// prints anything else. One machine runs the whole sweep, each run through
// DOSRUN, which leaves its status in a file of the run's own.
TEST_P(Tool, CompletesOrFailsCleanlyInAnyBlockItIsLoadedInto)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    const std::string exe = install(t.program);
    for (const char *folder : {"E", "O", "S", "T"})
        fs::create_directory(folder);
    const unsigned least = least_paragraphs(t.program), from = 100, to = least + 8;
    std::vector<std::string> lines;
    for (unsigned n = from; n <= to; ++n) {
        const std::string at = std::to_string(n);
        lines.push_back("B:\\DOSRUN.COM B:\\E\\" + at + ".ERR B:\\T\\" + at + ".ST " + at + " B:\\" + exe +
                        " > B:\\O\\" + at + ".OUT");
        lines.push_back(std::string("IF EXIST ") + t.upper + " COPY " + t.upper + " B:\\S\\" + at + ".OUT > NUL");
        lines.push_back(std::string("IF EXIST ") + t.upper + " DEL " + t.upper);
    }
    dos_options long_run;
    long_run.seconds = 600;
    const result r = run_dos(lines, "", long_run);
    EXPECT_NE(r.status, -1) << r.err;

    unsigned loaded = 0, next = from;
    for (; next <= to && fs::exists("T/" + std::to_string(next) + ".ST"); ++next) {
        SCOPED_TRACE(next);
        const std::string at = std::to_string(next);
        const unsigned status = static_cast<unsigned>(std::stoul(read_file("T/" + at + ".ST")));
        const std::string out = read_file("O/" + at + ".OUT"), err = read_file("E/" + at + ".ERR");
        if (status == 254) // DOSRUN: DOS would not load the program there
            continue;
        ++loaded;
        if (next >= least) {
            EXPECT_EQ(status, 1u);
        }
        if (status == 1) {
            EXPECT_EQ(out, text(std::string(t.writtenmsg) + donemsg));
            EXPECT_EQ(err, "");
            EXPECT_TRUE(same_bytes(read_file("S/" + at + ".OUT"), block()));
        } else {
            EXPECT_EQ(status, 255u);
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, text(allocmsg));
            EXPECT_FALSE(fs::exists("S/" + at + ".OUT"));
        }
    }
    EXPECT_EQ(next, to + 1) << "the sweep ended early:\n" << r.console;
    EXPECT_GT(loaded, 0u);
}

} // namespace
} // namespace suite
