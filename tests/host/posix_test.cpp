// The cases that only Linux, or another POSIX system, can pose: a full
// device, symbolic links, a file-size limit, and a file system that tells
// the case of names apart.

#include "programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace suite {
namespace {

#ifdef KIVO_MACHINE
// The suite, and the programs that it runs with the same emulator, run on
// the processor of the build's row of cmake/targets.tsv, as its emulator
// plays it: armel's on the ARMv6 of a Raspberry Pi 1 or Zero, which a
// program built for an ARMv7 would not run on.
TEST(Processor, IsTheOneOfTheBuildsRow)
{
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_STREQ(system.machine, KIVO_MACHINE);
}
#endif

// Makes a full device of the case's own, a node in its folder, and returns
// true if it could. Only root can make one. A program that wrongly removed
// what a link leads to would then remove this node, and the case would see
// it, rather than remove the system's /dev/full.
bool make_full_device()
{
    if (mknod("full", S_IFCHR | 0666, makedev(1, 7)) != 0)
        return false;
    // A file system mounted without devices opens none.
    if (const int fd = open("full", O_WRONLY); fd >= 0) {
        close(fd);
        return true;
    }
    fs::remove("full");
    return false;
}

// A write that is cut short, here by a file-size limit, leaves no cut copy.
// The copy goes under whatever case of its name it was written to. If the
// output is a symbolic link, the file that it leads to goes, and the link
// stays for the next run to write through. A link to a device stays, and so
// does the device: here the full device, which fails every write.
TEST_P(EachProgram, RemovesAnOutputThatCouldNotBeWrittenWhole)
{
    write_file("kivo.exe", source(p.offset + p.length));
    fs::create_directory("saves");
    // Where the case cannot make a device of its own, it uses the system's,
    // and runs the program as a user who cannot remove it.
    const bool own = make_full_device();
    const std::string device = own ? "full" : "/dev/full", as = own ? "" : unprivileged();
    const std::string limited = "sh -c \"" + file_size_limit(p) + "exec \\\"\\$0\\\" \\\"\\$@\\\"\" ";
    for (const std::string &name : {p.output, p.upper}) {
        SCOPED_TRACE(name);
        write_file(name, "earlier copy");
        expect_failed(run(p.name, "", limited), p.writemsg);
        EXPECT_EQ(spellings(p.output), std::set<std::string>{});

        fs::create_symlink("saves/sounds.dat", name);
        expect_failed(run(p.name, "", limited), p.writemsg);
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_FALSE(fs::exists("saves/sounds.dat"));
        fs::remove(name);

        fs::create_symlink(device, name);
        expect_failed(run(p.name, "", as), p.writemsg);
        EXPECT_EQ(fs::read_symlink(name), device);
        EXPECT_TRUE(fs::is_character_file(device));
        fs::remove(name);
    }
}

// The progress lines are the one output whose failure does not fail the
// run. If standard output is a full device, the file is still complete,
// and the status of 1 that a batch file tests says that it is there.
TEST_P(EachProgram, EndsWithOneIfTheProgressLinesCannotBeWritten)
{
    write_file("kivo.exe", source(p.offset + p.length));
    const std::string device = make_full_device() ? "full" : "/dev/full";
    const result r = run(p.name, "", "sh -c \"exec \\\"\\$0\\\" \\\"\\$@\\\" >" + device + "\" ");
    EXPECT_EQ(r.status, p.status_complete);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(read_file(p.output), block()));
}

// The cases below need a file system that tells the case of names apart.
TEST_P(EachProgram, PrefersTheExactSpellingOverOtherCases)
{
    write_file("KIVO.EXE", source(p.offset + p.length) + "upper");
    write_file("kivo.exe", pattern(p.offset + p.length, 2));
    for (const program &other : programs)
        write_file(other.upper, "other case");
    write_file(p.output, "earlier copy");
    expect_done(run(p.name));
    EXPECT_TRUE(same_bytes(read_file(p.output), pattern(p.offset + p.length, 2).substr(p.offset)));
    EXPECT_EQ(read_file(p.upper), "other case");
}

// A name that only begins with the right name, such as KIVO.EXE.GZ, is
// another file: the program neither reads nor replaces it.
TEST_P(EachProgram, TakesNoFileWhoseNameOnlyBeginsWithTheName)
{
    const std::string others[] = {"KIVO.EXE.GZ", "kivo.exe~", "Kivo.Exe.bak", std::string(p.upper) + ".BAK",
                                  std::string(p.output) + "~"};
    for (const std::string &other : others)
        write_file(other, "another file");
    expect_failed(run(p.name), p.openmsg);

    write_file("KIVO.EXE", source(p.offset + p.length));
    expect_done(run(p.name));
    EXPECT_TRUE(same_bytes(read_file(p.output), block()));
    for (const std::string &other : others)
        EXPECT_EQ(read_file(other), "another file") << other;
}

TEST_P(EachProgram, TakesTheFirstOfSeveralOtherSpellingsInByteOrder)
{
    write_file("kIVO.EXE", pattern(p.offset + p.length, 3));
    write_file("KIVO.EXE", source(p.offset + p.length));
    write_file("Kivo.exe", pattern(p.offset + p.length, 4));
    expect_done(run(p.name));
    EXPECT_TRUE(same_bytes(read_file(p.output), block()));
}

} // namespace
} // namespace suite
