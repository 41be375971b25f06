#ifndef TESTS_DOS_PC_H
#define TESTS_DOS_PC_H

// How the DOS suite runs DOS programs on a real DOS kernel, FreeDOS's or
// MS-DOS's: booted from a copy of its boot floppy (PC_IMAGE) in a PC that
// QEMU emulates, with a copy of the case's folder on the PC's second
// floppy, B:, or, where the case fails the disk, on its hard disk, C:.

#include "batch.h"

/// The PC's hard disk, where a case with disk faults lies (dos_options):
/// 8 cylinders of 16 heads and 63 sectors, as the BIOS gives it, with one
/// FAT partition from the second track on. DOS takes the partition as C:.
inline constexpr unsigned disk_cylinders = 8, disk_heads = 16, disk_track = 63;
/// Where the partition begins in the disk's image, in bytes.
inline constexpr std::size_t partition_offset = std::size_t{disk_track} * 512;

/// Makes `image`, the PC's hard disk, with an empty FAT file system in its
/// partition, which `log` records the making of.
inline void make_hard_disk(const fs::path &image, const fs::path &log)
{
    const unsigned sectors = disk_cylinders * disk_heads * disk_track, first = disk_track;
    const fs::path made = image.string() + ".partition";
    // mkfs.fat makes whole tracks of the KiB that it is given.
    mtools(MKFS_FAT " -C -F 12 -h " + std::to_string(first) + " -g " + std::to_string(disk_heads) + "/" +
               std::to_string(disk_track) + " '" + made.string() + "' " + std::to_string((sectors - first) / 2),
           log);
    std::string file_system = read_file(made);
    fs::remove(made);
    // DOS takes the layout from the boot sector only if its OEM name ends
    // in a DOS version; otherwise it works out one of its own, which this
    // file system does not have.
    file_system.replace(3, 8, "MSDOS4.0");
    const unsigned count = static_cast<unsigned char>(file_system[19]) |
                           static_cast<unsigned char>(file_system[20]) << 8;
    // The partition table's one entry: not the one to boot, from head 1 of
    // cylinder 0 to the file system's last sector, of type 1 (FAT12), with
    // its first sector and its length.
    const unsigned last = first + count - 1, cylinder = last / (disk_heads * disk_track);
    const unsigned head = last / disk_track % disk_heads, sector = last % disk_track + 1;
    const unsigned char entry[16] = {0, 1, 1, 0, 1, static_cast<unsigned char>(head),
                                     static_cast<unsigned char>(sector | (cylinder >> 8) << 6),
                                     static_cast<unsigned char>(cylinder & 0xFF), static_cast<unsigned char>(first),
                                     static_cast<unsigned char>(first >> 8), 0, 0, static_cast<unsigned char>(count),
                                     static_cast<unsigned char>(count >> 8), 0, 0};
    std::string disk(std::size_t{sectors} * 512, '\0');
    disk.replace(446, 16, reinterpret_cast<const char *>(entry), 16);
    disk[510] = '\x55';
    disk[511] = '\xAA';
    disk.replace(partition_offset, file_system.size(), file_system);
    write_file(image, disk);
}

/// Runs `lines` as a batch file on the PC's DOS, with drive B: as the
/// current drive (see write_batch and read_batch). Afterwards the case's
/// folder holds what B: holds. A read-only file goes onto B: with DOS's
/// read-only attribute, which the kernel honours, so `as` (another user,
/// for DOSBox) is not needed here.
inline result run_dos(const std::vector<std::string> &lines, const std::string & /* as */ = "",
                      const dos_options &options = {})
{
    // The PC's disks and its log lie beside the drive, not on it.
    const fs::path pc = fs::current_path().string() + ".pc";
    fs::create_directory(pc);
    const fs::path boot = pc / "BOOT.IMG", floppy = pc / "B.IMG", log = pc / "log", console = pc / "console";
    write_file(log, "");
    write_file(console, "");
    const bool faulty = !options.disk_faults.empty();
    const std::string run_drive = options.write_protected || faulty ? "A:" : case_drive;

    // The boot floppy runs the batch and then ends the machine by writing a
    // byte to QEMU's debug-exit port. The console is the serial port, which
    // QEMU writes to a file.
    fs::copy_file(PC_IMAGE, boot);
    fs::permissions(boot, fs::perms::owner_read | fs::perms::owner_write);
    write_file(pc / "AUTOEXEC.BAT", "@ECHO OFF\r\nCTTY COM1\r\n" + std::string(faulty ? "C:" : "B:") + "\r\nCALL " +
                                        run_drive + "\\RUN.BAT\r\nA:\\QUIT.COM\r\n");
    write_file(pc / "QUIT.COM", std::string("\xB0\x00\xE6\xF4\xB8\x00\x4C\xCD\x21", 9));
    mtools(MCOPY " -o -i '" + boot.string() + "' '" + (pc / "AUTOEXEC.BAT").string() + "' '" +
               (pc / "QUIT.COM").string() + "' ::",
           log);

    write_batch(lines, run_drive);
    // A write-protected B: cannot take the batch's files, so they go onto
    // A:. So do they where B: fails, with the files that the case names.
    std::vector<std::string> on_boot = options.write_protected || faulty ? batch_files : std::vector<std::string>{};
    on_boot.insert(on_boot.end(), options.on_boot.begin(), options.on_boot.end());
    for (const std::string &name : on_boot)
        mtools(MCOPY " -o -i '" + boot.string() + "' '" + name + "' ::", log);
    // With disk faults, the case's folder lies on the hard disk, which
    // reports a sector that fails, where QEMU's floppy controller reads
    // zeros in its place. blkdebug sits between the disk's image and the
    // PC. The disk is a virtio one: after an error, the BIOS's IDE driver
    // now and then waits out a timeout of 32 s before it goes on.
    const fs::path disk = pc / "C.IMG", partition = disk.string() + "@@" + std::to_string(partition_offset);
    std::vector<std::string> names;
    std::string drives = " -drive file='" + floppy.string() + "',if=floppy,index=1,format=raw" +
                         (options.write_protected ? ",readonly=on" : "");
    if (faulty) {
        make_hard_disk(disk, log);
        names = copy_onto_disk(partition, options.room, log, on_boot);
        if (!options.before.empty())
            fs::copy_file(disk, options.before, fs::copy_options::overwrite_existing);
        write_file(pc / "faults.conf", options.disk_faults);
        drives = " -drive file='blkdebug:" + (pc / "faults.conf").string() + ":" + disk.string() +
                 "',if=none,id=c,format=raw -device virtio-blk-pci,drive=c,cyls=" +
                 std::to_string(disk_cylinders) + ",heads=" + std::to_string(disk_heads) +
                 ",secs=" + std::to_string(disk_track);
    } else {
        names = copy_onto_floppy(floppy, options.room, log, on_boot);
    }
    const std::string command = QEMU " -display none -nodefaults -m 4 -boot a"
                                " -drive file='" + boot.string() + "',if=floppy,format=raw" + drives +
                                " -device isa-debug-exit,iobase=0xf4,iosize=0x04"
                                " -serial file:'" + console.string() + "' >>'" + log.string() +
                                "' 2>&1 </dev/null";
    const std::string stopped = run_machine(command, pc.parent_path(), options.seconds);

    // A disk that failed may well be left broken: the case reads what it
    // holds.
    if (faulty) {
        if (!options.after.empty())
            fs::copy_file(disk, options.after, fs::copy_options::overwrite_existing);
        copy_off_floppy(partition, names, log, false);
    } else {
        copy_off_floppy(floppy, names, log);
    }
    for (const std::string &name : on_boot)
        mtools(MCOPY " -n -i '" + boot.string() + "' '::" + name + "' .", log);
    result r = read_batch(stopped, read_file(log) + read_file(console));
    r.console = read_file(console);
    fs::remove_all(pc);
    return r;
}

/// Returns what a user sees of `command`, a batch file run by the PC's
/// shell. The PC's console, its serial port, shows it: FreeCOM writes a
/// batch file's own lines there, whatever the shell's output is
/// redirected to.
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

/// Whether the DOS fault cases give each fault at every later call of each
/// failed run. A PC in QEMU takes a second or more for a program, so a case
/// runs fewer.
inline constexpr bool every_pair = false;

#endif
