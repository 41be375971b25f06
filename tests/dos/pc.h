#ifndef TESTS_PC_H
#define TESTS_PC_H

// DOS programs run on a real DOS kernel, FreeDOS's or MS-DOS's, booted from
// a copy of its boot floppy (PC_IMAGE) in a PC that QEMU emulates, with
// the current directory copied onto the PC's second floppy, B:.

#include "dosbatch.h"

#include <algorithm>
#include <strings.h>

/// Runs `lines` as a batch file on the PC's DOS, with the current directory as
/// drive B: and the current drive (see write_batch and read_batch), then
/// makes the directory hold what B: holds. A file that may not be written
/// goes onto B: with DOS's read-only attribute, which the kernel honours, so
/// `as` (another user, for DOSBox) is not needed here.
inline result run_dos(const std::vector<std::string> &lines, const std::string & /* as */ = "",
                      const dos_options &options = {})
{
    const fs::path drive = fs::current_path();
    // The PC's disks and its log lie beside the drive, not on it.
    const fs::path pc = drive.string() + ".pc";
    fs::create_directory(pc);
    const std::string boot = (pc / "BOOT.IMG").string(), floppy = (pc / "B.IMG").string();
    const std::string log = (pc / "log").string();
    const auto mtools = [&log](const std::string &command) {
        return std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >>'" + log + "' 2>&1").c_str()) == 0;
    };
    const std::string run_drive = options.write_protected ? "A:" : case_drive;
    const std::vector<std::string> run_files = {"RUN.BAT", "RUN.OUT", "RUN.ERR", "RUN.ST", "DOSRUN.COM"};

    // The boot floppy runs the batch and then ends the machine: a byte to
    // QEMU's debug-exit port. The console is the serial port, which QEMU
    // writes to a file.
    fs::copy_file(PC_IMAGE, boot);
    fs::permissions(boot, fs::perms::owner_read | fs::perms::owner_write);
    write_file(pc / "AUTOEXEC.BAT",
               "@ECHO OFF\r\nCTTY COM1\r\nB:\r\nCALL " + run_drive + "\\RUN.BAT\r\nA:\\QUIT.COM\r\n");
    write_file(pc / "QUIT.COM", std::string("\xB0\x00\xE6\xF4\xB8\x00\x4C\xCD\x21", 9));
    EXPECT_TRUE(mtools(MCOPY " -o -i '" + boot + "' '" + (pc / "AUTOEXEC.BAT").string() + "' '" +
                       (pc / "QUIT.COM").string() + "' ::"));

    write_batch(lines, run_drive);
    EXPECT_TRUE(mtools(MKFS_FAT " -C '" + floppy + "' 1440"));
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(drive)) {
        const std::string name = entry.path().filename().string();
        const bool run_file = std::find(run_files.begin(), run_files.end(), name) != run_files.end();
        const std::string &image = options.write_protected && run_file ? boot : floppy;
        names.push_back(name);
        EXPECT_TRUE(mtools(MCOPY " -s -m -D o -i '" + image + "' '" + entry.path().string() + "' ::"));
        if (entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none) {
            EXPECT_TRUE(mtools(MATTRIB " -i '" + image + "' +r '::" + name + "'"));
        }
    }
    if (options.room != 0) {
        write_file(pc / "FILLER", std::string(bytes_free(floppy) - options.room, '\0'));
        EXPECT_TRUE(mtools(MCOPY " -i '" + floppy + "' '" + (pc / "FILLER").string() + "' ::"));
        EXPECT_EQ(bytes_free(floppy), options.room);
    }

    const std::string command = "timeout " + std::to_string(options.seconds) + " " QEMU
                                " -display none -nodefaults -m 4 -boot a"
                                " -drive file='" + boot + "',if=floppy,format=raw"
                                " -drive file='" + floppy + "',if=floppy,index=1,format=raw" +
                                (options.write_protected ? ",readonly=on" : "") +
                                " -device isa-debug-exit,iobase=0xf4,iosize=0x04"
                                " -serial file:'" + (pc / "console").string() + "' >>'" + log +
                                "' 2>&1 </dev/null";
    std::system(command.c_str());

    // B:'s files come back in place of the directory's, and the batch's
    // own from A:, where they were there. DOS spells every name in upper
    // case; a file that was in the directory before comes back under the
    // name it had, as it would in a folder that DOSBox mounts.
    for (const auto &entry : fs::directory_iterator(drive)) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(entry.path());
    }
    EXPECT_TRUE(mtools(MCOPY " -s -m -n -i '" + floppy + "' '::*' '" + drive.string() + "'"));
    if (options.write_protected) {
        for (const std::string &name : run_files)
            mtools(MCOPY " -n -i '" + boot + "' '::" + name + "' '" + drive.string() + "'");
    }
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
    result r = read_batch(read_file(log) + read_file(pc / "console"));
    r.console = read_file(pc / "console");
    fs::remove_all(pc);
    return r;
}

/// What a user sees of `command`, a batch file run by the PC's shell: the
/// PC's console, its serial port, shows it, as FreeCOM writes a batch
/// file's own lines there, whatever the shell's output is redirected to.
inline std::string shown_by_batch(const std::string &command)
{
    std::string text = run_dos({"%COMSPEC% /C " + command}).console;
    // FreeCOM begins each command it runs on a line of its own.
    for (std::size_t at; (at = text.find("\r\n\r\n")) != std::string::npos;)
        text.erase(at, 2);
    while (text.rfind("\r", 0) == 0 || text.rfind("\n", 0) == 0)
        text.erase(0, 1);
    return text;
}

/// Whether the table of DOS faults takes each fault at every later call of
/// each failed run: a PC in QEMU takes a second and more for a program, so
/// a case runs fewer.
inline constexpr bool every_pair = false;

#endif
