// The cases that only Linux, or another POSIX system, can pose: a full
// device, symbolic links, a file-size limit, and a file system that tells
// the case of names apart.

#include "tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace suite {
namespace {

// A full device of the case's own, a node in its folder, where the suite
// may make one (as root): a run that removed what a link leads to would
// take that node, and be seen to, rather than the system's. Elsewhere the
// system's, which only a program run by a user who cannot remove it may
// be given.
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

// A write cut short, by a file-size limit here, leaves no cut copy: not
// under the name it was written under, whatever its case, nor where a
// symbolic link of that name leads, whose target goes and whose link stays
// for the next run to write through. A link to a device (the full device,
// which fails every write) is left as it is, and so is the device.
TEST_P(Tool, RemovesAnOutputThatCouldNotBeWrittenWhole)
{
    write_file("kivo.exe", source(t.offset + t.length));
    fs::create_directory("saves");
    const bool own = make_full_device();
    const std::string device = own ? "full" : "/dev/full", as = own ? "" : unprivileged();
    // A limit of half the block or less, but room for the message that
    // goes to a file too, in the shell's blocks of 512 bytes.
    const std::string blocks = std::to_string(std::max<std::size_t>(1, t.length / 1024));
    const std::string limited = "sh -c 'ulimit -f " + blocks + " && trap \"\" XFSZ && exec \"$0\" \"$@\"' ";
    for (const std::string &name : {t.outname, t.upper}) {
        SCOPED_TRACE(name);
        write_file(name, "earlier copy");
        expect_failed(run(t.program, "", limited), t.writemsg);
        EXPECT_EQ(spellings(t.outname), std::set<std::string>{});

        fs::create_symlink("saves/sounds.dat", name);
        expect_failed(run(t.program, "", limited), t.writemsg);
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_FALSE(fs::exists("saves/sounds.dat"));
        fs::remove(name);

        fs::create_symlink(device, name);
        expect_failed(run(t.program, "", as), t.writemsg);
        EXPECT_EQ(fs::read_symlink(name), device);
        EXPECT_TRUE(fs::is_character_file(device));
        fs::remove(name);
    }
}

// Cases that only a file system which tells case apart can pose.
TEST_P(Tool, PrefersTheExactSpellingOverOtherCases)
{
    write_file("KIVO.EXE", source(t.offset + t.length) + "upper");
    write_file("kivo.exe", pattern(t.offset + t.length, 2));
    for (const tool &u : tools)
        write_file(u.upper, "other case");
    write_file(t.outname, "earlier copy");
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), pattern(t.offset + t.length, 2).substr(t.offset)));
    EXPECT_EQ(read_file(t.upper), "other case");
}

// DOS names end where they end: a longer name that begins with the right one
// is another file, neither read nor replaced.
TEST_P(Tool, TakesNoFileWhoseNameOnlyBeginsWithTheName)
{
    const std::string others[] = {"KIVO.EXE.GZ", "kivo.exe~", "Kivo.Exe.bak", std::string(t.upper) + ".BAK",
                                  std::string(t.outname) + "~"};
    for (const std::string &other : others)
        write_file(other, "another file");
    expect_failed(run(t.program), openmsg);

    write_file("KIVO.EXE", source(t.offset + t.length));
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
    for (const std::string &other : others)
        EXPECT_EQ(read_file(other), "another file") << other;
}

TEST_P(Tool, TakesTheFirstOfSeveralOtherSpellingsInByteOrder)
{
    write_file("kIVO.EXE", pattern(t.offset + t.length, 3));
    write_file("KIVO.EXE", source(t.offset + t.length));
    write_file("Kivo.exe", pattern(t.offset + t.length, 4));
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
}

} // namespace
} // namespace suite
