#ifndef TESTS_FREEDOS_H
#define TESTS_FREEDOS_H

// DOS programs run on a real DOS kernel: FreeDOS, booted from a copy of a
// boot floppy in a PC that QEMU emulates, with the current directory
// copied onto the PC's second floppy, B:.

#include "dosbatch.h"

#include <strings.h>

/// Runs `lines` as a batch file on FreeDOS, with the current directory as
/// drive B: and the current drive (see write_batch and read_batch), then
/// makes the directory hold what B: holds. A file that may not be written
/// goes onto B: with DOS's read-only attribute, which the kernel honours, so
/// `as` (another user, for DOSBox) is not needed here. `room`, when not 0,
/// is what B: is left with free, by a file FILLER that takes the rest.
inline result run_dos(const std::vector<std::string> &lines, const std::string & /* as */ = "",
                      std::size_t room = 0)
{
    const fs::path drive = fs::current_path();
    // The PC's disks and its log lie beside the drive, not on it.
    const fs::path pc = drive.string() + ".pc";
    fs::create_directory(pc);
    const std::string boot = (pc / "BOOT.IMG").string(), floppy = (pc / "B.IMG").string();
    const auto mtools = [&pc](const std::string &command) {
        const std::string line = "MTOOLS_SKIP_CHECK=1 " + command + " >>'" + (pc / "log").string() + "' 2>&1";
        return std::system(line.c_str()) == 0;
    };

    // The boot floppy runs the batch on B: and then ends the machine: a
    // byte to QEMU's debug-exit port. The console is the serial port, which
    // QEMU writes to a file.
    fs::copy_file(FREEDOS_IMAGE, boot);
    fs::permissions(boot, fs::perms::owner_read | fs::perms::owner_write);
    write_file(pc / "AUTOEXEC.BAT", "@ECHO OFF\r\nCTTY COM1\r\nB:\r\nCALL B:\\RUN.BAT\r\nA:\\QUIT.COM\r\n");
    write_file(pc / "QUIT.COM", std::string("\xB0\x00\xE6\xF4\xB8\x00\x4C\xCD\x21", 9));
    EXPECT_TRUE(mtools(MCOPY " -o -i '" + boot + "' '" + (pc / "AUTOEXEC.BAT").string() + "' '" +
                       (pc / "QUIT.COM").string() + "' ::"));

    write_batch(lines);
    EXPECT_TRUE(mtools(MKFS_FAT " -C '" + floppy + "' 1440"));
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(drive)) {
        const std::string name = entry.path().filename().string();
        names.push_back(name);
        EXPECT_TRUE(mtools(MCOPY " -s -m -D o -i '" + floppy + "' '" + entry.path().string() + "' ::"));
        if (entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none) {
            EXPECT_TRUE(mtools(MATTRIB " -i '" + floppy + "' +r '::" + name + "'"));
        }
    }
    if (room != 0) {
        write_file(pc / "FILLER", std::string(bytes_free(floppy) - room, '\0'));
        EXPECT_TRUE(mtools(MCOPY " -i '" + floppy + "' '" + (pc / "FILLER").string() + "' ::"));
        EXPECT_EQ(bytes_free(floppy), room);
    }

    const std::string command = "timeout 60 " QEMU " -display none -nodefaults -m 4 -boot a"
                                " -drive file='" + boot + "',if=floppy,format=raw"
                                " -drive file='" + floppy + "',if=floppy,index=1,format=raw"
                                " -device isa-debug-exit,iobase=0xf4,iosize=0x04"
                                " -serial file:'" + (pc / "console").string() + "' >>'" +
                                (pc / "log").string() + "' 2>&1 </dev/null";
    std::system(command.c_str());

    // B:'s files come back in place of the directory's. DOS spells every
    // name in upper case; a file that was in the directory before comes
    // back under the name it had, as it would in a folder that DOSBox
    // mounts.
    for (const auto &entry : fs::directory_iterator(drive)) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(entry.path());
    }
    EXPECT_TRUE(mtools(MCOPY " -s -m -n -i '" + floppy + "' '::*' '" + drive.string() + "'"));
    for (const std::string &name : names) {
        if (fs::exists(drive / name))
            continue;
        for (const auto &entry : fs::directory_iterator(drive)) {
            if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) {
                fs::rename(entry.path(), drive / name);
                break;
            }
        }
    }
    result r = read_batch(read_file(pc / "log") + read_file(pc / "console"));
    r.console = read_file(pc / "console");
    fs::remove_all(pc);
    return r;
}

#endif
