// The cases that only a DOS kernel poses, in a PC that QEMU emulates: a
// write-protected floppy, and Ctrl-C from the PC's keyboard.

#include "batch_runs.h"

namespace suite {
namespace {

// A write-protected floppy, a drive that is not ready or a failing disk
// make DOS meet a critical error. The error must fail the call that met
// it, which the run then reports. DOS must not ask "Abort, Retry, Ignore,
// Fail?", which no batch file can answer.
TEST_P(EachProgram, ReportsAWriteProtectedFloppyWithoutAsking)
{
    write_file("KIVO.EXE", source(p.offset + p.length));
    const std::string exe = copy_program(p.name);
    dos_options protected_floppy;
    protected_floppy.write_protected = true;
    const result r =
        run_dos({"A:\\DOSRUN.COM A:\\RUN.ERR A:\\RUN.ST 0 B:\\" + exe + " > A:\\RUN.OUT"}, "", protected_floppy);
    expect_failed(r, p.createmsg);
    EXPECT_EQ(spellings(p.output), std::set<std::string>{});
}

// Ctrl-C pressed while the output is being written would end the run
// through DOS, with ERRORLEVEL 0 and a cut copy left behind. So the run
// ignores it, and ends as it would have. With BREAK ON, DOS looks for
// Ctrl-C at every call, on the keyboard and not on the serial console.
TEST_P(EachProgram, IgnoresCtrlCWhileItWritesTheOutput)
{
    write_file("KIVO.EXE", source(p.offset + p.length));
    const std::string exe = copy_program(p.name);
    result r = run_dos({"CTTY CON", "BREAK ON",
                        "B:\\DOSRUN.COM /C B:\\RUN.ERR B:\\RUN.ST 0 B:\\" + exe + " > B:\\RUN.OUT"});
#ifdef KIVO_MSDOS
    // MS-DOS echoes the Ctrl-C that it has taken on standard output, which
    // is the file here, before it asks the program what to do with it.
    EXPECT_EQ(r.out.substr(0, 4), "^C\r\n");
    r.out.erase(0, 4);
#endif
    expect_done(r);
    EXPECT_TRUE(same_bytes(read_file(new_output_name(p)), block()));
}

} // namespace
} // namespace suite
