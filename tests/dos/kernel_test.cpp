// The cases that only a DOS kernel poses, in a PC that QEMU emulates: its
// own floppy, full or write-protected, Ctrl-C from its keyboard, and any
// block of memory that it loads a program into.

#include "memory.h"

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
// little past the most the run may need, a run either completes or says
// that it cannot have the memory, touching no file: it never hangs, and
// never prints anything else. One machine runs the whole sweep.
TEST_P(Tool, CompletesOrFailsCleanlyInAnyBlockItIsLoadedInto)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    std::vector<unsigned> sizes;
    for (unsigned n = 100; n <= (least_need(t) + need_beyond) / 16 + 8; ++n)
        sizes.push_back(n);
    const std::vector<block_run> runs = run_in_blocks(t, sizes);
    EXPECT_EQ(runs.size(), sizes.size()) << "the sweep ended early";
    expect_least_block(t, runs);
}

} // namespace
} // namespace suite
