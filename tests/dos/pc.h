#ifndef TESTS_DOS_PC_H
#define TESTS_DOS_PC_H

// How the DOS suite runs DOS programs on a real DOS kernel, FreeDOS's or
// MS-DOS's: booted from a copy of its boot floppy (PC_IMAGE) in a PC that
// QEMU emulates, with a copy of the case's folder on the PC's second
// floppy, B:.

#include "batch.h"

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
    const std::string run_drive = options.write_protected ? "A:" : case_drive;

    // The boot floppy runs the batch and then ends the machine by writing a
    // byte to QEMU's debug-exit port. The console is the serial port, which
    // QEMU writes to a file.
    fs::copy_file(PC_IMAGE, boot);
    fs::permissions(boot, fs::perms::owner_read | fs::perms::owner_write);
    write_file(pc / "AUTOEXEC.BAT",
               "@ECHO OFF\r\nCTTY COM1\r\nB:\r\nCALL " + run_drive + "\\RUN.BAT\r\nA:\\QUIT.COM\r\n");
    write_file(pc / "QUIT.COM", std::string("\xB0\x00\xE6\xF4\xB8\x00\x4C\xCD\x21", 9));
    mtools(MCOPY " -o -i '" + boot.string() + "' '" + (pc / "AUTOEXEC.BAT").string() + "' '" +
               (pc / "QUIT.COM").string() + "' ::",
           log);

    write_batch(lines, run_drive);
    // A write-protected B: cannot take the batch's files, so they go onto A:.
    const std::vector<std::string> on_boot = options.write_protected ? batch_files : std::vector<std::string>{};
    for (const std::string &name : on_boot)
        mtools(MCOPY " -o -i '" + boot.string() + "' '" + name + "' ::", log);
    const std::vector<std::string> names = copy_onto_floppy(floppy, options.room, log, on_boot);

    const std::string command = QEMU " -display none -nodefaults -m 4 -boot a"
                                " -drive file='" + boot.string() + "',if=floppy,format=raw"
                                " -drive file='" + floppy.string() + "',if=floppy,index=1,format=raw" +
                                (options.write_protected ? ",readonly=on" : "") +
                                " -device isa-debug-exit,iobase=0xf4,iosize=0x04"
                                " -serial file:'" + console.string() + "' >>'" + log.string() +
                                "' 2>&1 </dev/null";
    const std::string stopped = run_machine(command, pc.parent_path(), options.seconds);

    copy_off_floppy(floppy, names, log);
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
