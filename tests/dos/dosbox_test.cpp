// The cases that only DOSBox poses: a floppy image that it mounts, which
// fills as the host's folder does not.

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
    // DOSBox's C: is a folder of the host, which does not fill; a floppy
    // image mounted as A: does.
    ASSERT_EQ(std::system(MKFS_FAT " -C FLOPPY.IMG 360 >/dev/null"), 0);
    ASSERT_EQ(std::system(MCOPY " -i FLOPPY.IMG KIVO.EXE ::"), 0);
    write_file("FILLER", std::string(bytes_free("FLOPPY.IMG") - room, '\0'));
    ASSERT_EQ(std::system(MCOPY " -i FLOPPY.IMG FILLER ::"), 0);
    ASSERT_EQ(bytes_free("FLOPPY.IMG"), room);

    expect_failed(run_dos({"IMGMOUNT A C:\\FLOPPY.IMG -t floppy", "A:", dosrun(exe)}), t.writemsg);
    // The cut copy is gone, and the room it took is free again.
    EXPECT_EQ(bytes_free("FLOPPY.IMG"), room);
    ASSERT_EQ(std::system(MDIR " -i FLOPPY.IMG :: >mdir.out"), 0);
    EXPECT_EQ(read_file("mdir.out").find("SOUNDS"), std::string::npos) << read_file("mdir.out");
}

} // namespace
} // namespace suite
