// The cases that only a DOS kernel poses, in a PC that QEMU emulates: a
// write-protected floppy, a failing disk, and Ctrl-C from the PC's
// keyboard.

#include "batch_runs.h"
#include "fat.h"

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

// Returns `name` as a FAT directory spells it: "SOUNDS  KVO".
std::string directory_name(const std::string &name)
{
    const std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot), extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    extension.resize(3, ' ');
    return base + extension;
}

// A sector of B: that fails, and how the run must end.
struct disk_fault {
    std::string what;
    const char *io; // read or write
    unsigned sector; // of the partition
    bool once;       // fails the first try alone, so that DOS may recover
    std::set<std::string> messages; // that the run may end with
};

// A disk that fails. QEMU's blkdebug driver fails chosen sectors of C:, so
// the kernel's own disk driver meets the error, tries again as it does,
// and raises its own critical error. In turn: the first, one inside and
// the last sector of KIVO.EXE's block, which the run reads; the same of the
// output, which it writes; and the sectors that DOS updates as the output
// is created, grows and is closed, its directory entry and its clusters'
// entries in each FAT. A run where DOS met the fault at every try ends
// with 255 and the message of the step that met it; one where the fault
// was gone at the next try ends so, or completes. It never says "written"
// over a copy that is not the block, and DOS never asks "Abort, Retry,
// Ignore, Fail?". fsck.fat then tells what the disk holds: a copy that it
// finds whole, at the block's length, must be the block.
TEST_P(EachProgram, ReportsAFailingDiskThroughTheKernel)
{
    write_file("KIVO.EXE", source(p.offset + p.length));
    const std::string exe = copy_program(p.name), output = new_output_name(p);
    const std::string line = "A:\\DOSRUN.COM A:\\RUN.ERR A:\\RUN.ST 0 A:\\" + exe + " > A:\\RUN.OUT";
    // C:'s images lie beside the case's folder, not in it.
    const fs::path before = fs::current_path().string() + ".before.img",
                   after = fs::current_path().string() + ".after.img";
    dos_options o;
    o.on_boot = {exe};
    o.before = before;
    o.after = after;

    // A run with no fault shows where DOS puts the output, as it will in
    // each run below, which starts from the same files.
    o.disk_faults = "# No rule: the run that shows where the files lie.\n";
    expect_done(run_dos({line}, "", o));
    const fat_image start(before, partition_offset), clean(after, partition_offset);
    const fat_image::entry kivo = start.find("KIVO    EXE"), out = clean.find(directory_name(output));
    ASSERT_EQ(out.size, p.length);

    // MS-DOS and FreeDOS write a new file's directory entry as they create
    // it, and its clusters' entries in the FATs as they close it.
    const std::set<std::string> reading{as_printed(p.readmsg)}, writing{as_printed(p.writemsg)},
        creating{as_printed(p.createmsg)};
    std::vector<disk_fault> faults;
    for (const std::size_t at : {std::size_t{0}, std::size_t{p.length / 2}, std::size_t{p.length - 1}}) {
        const std::string byte = "byte " + std::to_string(at);
        faults.push_back({byte + " of the block", "read", start.sector_of(kivo, p.offset + at), false, reading});
        faults.push_back({byte + " of the output", "write", clean.sector_of(out, at), false, writing});
    }
    faults.push_back({"the output's directory entry", "write", clean.entry_sector(out), false, creating});
    for (unsigned copy = 0; copy < 2; ++copy)
        faults.push_back({"FAT " + std::to_string(copy + 1) + "'s entry of the output's first cluster", "write",
                          clean.fat_sector(copy, out.cluster), false, writing});
    // Faults that are gone at the next try.
    faults.push_back({"byte 0 of the block", "read", start.sector_of(kivo, p.offset), true, reading});
    faults.push_back({"byte 0 of the output", "write", clean.sector_of(out, 0), true, writing});
    faults.push_back({"the output's directory entry", "write", clean.entry_sector(out), true, creating});
    // Each fault fails a sector of its own, so that a slip in finding one,
    // such as FAT 2's entry found in FAT 1, cannot pass as two faults.
    std::set<std::pair<unsigned, bool>> failed;
    for (const disk_fault &f : faults)
        ASSERT_TRUE(failed.insert({f.sector, f.once}).second)
            << f.what << " fails sector " << f.sector << ", which another fault fails too";

    for (const disk_fault &f : faults) {
        SCOPED_TRACE(f.what + ", sector " + std::to_string(f.sector) + ", " + f.io + (f.once ? ", once" : ""));
        for (const std::string &name : spellings(p.output))
            fs::remove(name);
        o.disk_faults = std::string("[inject-error]\nevent = \"") + f.io + "_aio\"\niotype = \"" + f.io +
                        "\"\nerrno = \"5\"\nsector = \"" + std::to_string(partition_offset / 512 + f.sector) +
                        "\"\nonce = \"" + (f.once ? "on" : "off") + "\"\n";
        const result r = run_dos({line}, "", o);
        // The same files, in the same places as in the run with no fault.
        ASSERT_EQ(fat_image(before, partition_offset).find("KIVO    EXE").cluster, kivo.cluster);
        EXPECT_EQ(r.console.find("Abort"), std::string::npos) << r.console;
        if (r.status == p.status_complete) {
            EXPECT_TRUE(f.once) << "DOS met the fault at every try, yet the run completed";
            expect_done(r);
            EXPECT_TRUE(same_bytes(read_file(output), block()));
            EXPECT_EQ(fat_image(after, partition_offset).find(directory_name(output)).cluster, out.cluster);
        } else {
            EXPECT_EQ(r.status, p.status_failed) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(f.messages.count(r.err), 1u) << r.err;
        }
        const fs::path partition = after.string() + ".partition";
        write_file(partition, read_file(after).substr(partition_offset));
        const std::string check = FSCK_FAT " -n '" + partition.string() + "' >/dev/null 2>&1";
        if (std::system(check.c_str()) == 0 && fs::exists(output) && fs::file_size(output) == p.length) {
            EXPECT_TRUE(same_bytes(read_file(output), block())) << "the disk holds a whole copy that is not the block";
        }
    }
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
