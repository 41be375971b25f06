#ifndef TESTS_DOS_BATCH_H
#define TESTS_DOS_BATCH_H

// What the DOS machines of the suite share: the drive that holds a case's
// folder, the batch file that runs a case's lines and reads back the status
// of the last program, the line that runs a program through DOSRUN, the
// floppy images that a machine copies a case's folder onto, and the watch
// that stops a machine that has stopped answering. Each machine's header
// (dosbox.h, pc.h) gives `run_dos`, which runs the lines there.

#include "case_folder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <strings.h>
#include <thread>
#include <vector>

/// The drive that holds the case's folder. DOSBox mounts the folder as C:.
/// The PC boots from A: and has the folder on its second floppy, B:.
#ifdef KIVO_DOS_PC
inline const std::string case_drive = "B:";
#else
inline const std::string case_drive = "C:";
#endif

/// How a machine runs a case, beyond its lines.
struct dos_options {
    /// A machine that has not ended after this many seconds is stopped.
    unsigned seconds = 60;
    /// If not 0, the case's folder goes onto a floppy of its own, on which
    /// a file FILLER leaves only this many bytes free. The PC's floppy B:
    /// always holds the folder.
    std::size_t room = 0;
    /// On the PC only: B: is write-protected. The batch, DOSRUN and the
    /// files they write go onto A:, the boot floppy, instead.
    bool write_protected = false;
    /// On the PC only: if not empty, the case's folder goes onto the PC's
    /// hard disk, C:, the current drive, rather than onto B:; and QEMU's
    /// blkdebug driver fails the sectors of C: that these rules name, as a
    /// failing disk would, so that the kernel's own disk driver meets the
    /// errors. The rules are the sections of blkdebug's configuration
    /// file. The batch, DOSRUN, the files they write and the files named in
    /// `on_boot` go onto A:, so that only the program's own calls reach C:.
    std::string disk_faults;
    std::vector<std::string> on_boot;
    /// On the PC only, with disk_faults: if not empty, C:'s image is
    /// copied here before the run (`before`) and after it (`after`), for
    /// the case to read.
    fs::path before, after;
};

/// The files that the batch and DOSRUN write, beside the case's own.
inline const std::vector<std::string> batch_files = {"RUN.BAT", "RUN.OUT", "RUN.ERR", "RUN.ST", "DOSRUN.COM"};

/// Writes RUN.BAT, which runs `lines`, and puts DOSRUN.COM beside it.
/// `drive` is where the machine puts the batch, and where DOSRUN and the
/// lines write their output. Whoever the machine runs as may write these
/// files, as a shell may write run.out for a program run as another user.
/// The status of the last line goes to RUN.ST. If the last line runs
/// DOSRUN, DOSRUN writes it there itself. Otherwise the batch writes the
/// highest level that IF ERRORLEVEL holds for, which takes DOS a second or
/// more, since IF ERRORLEVEL n holds for n and above.
inline void write_batch(const std::vector<std::string> &lines, const std::string &drive = case_drive)
{
    std::string batch = "@ECHO OFF\r\n";
    for (const std::string &line : lines)
        batch += line + "\r\n";
    if (lines.empty() || lines.back().find("DOSRUN.COM ") == std::string::npos) {
        batch += "SET S=0\r\n";
        for (int level = 1; level <= 255; ++level)
            batch += "IF ERRORLEVEL " + std::to_string(level) + " SET S=" + std::to_string(level) + "\r\n";
        batch += "ECHO %S%> " + drive + "\\RUN.ST\r\n";
    }
    write_file("RUN.BAT", batch);
    fs::copy_file(DOSRUN, "DOSRUN.COM", fs::copy_options::overwrite_existing);
    for (const char *name : {"RUN.OUT", "RUN.ERR", "RUN.ST"}) {
        write_file(name, "");
        fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read |
                                  fs::perms::others_write);
    }
}

/// Returns what the batch left: the status, and what went to RUN.OUT and
/// RUN.ERR. If the machine was stopped (`stopped` says why) or the batch
/// wrote no status, the status is -1, and the error text is that with
/// `account`, the machine's own. A machine that had to be stopped failed,
/// even if its batch got as far as the status. Removes the batch's files.
inline result read_batch(const std::string &stopped, const std::string &account)
{
    const std::string status = read_file("RUN.ST");
    result r{-1, read_file("RUN.OUT"), read_file("RUN.ERR")};
    if (stopped.empty() && !status.empty() && std::isdigit(static_cast<unsigned char>(status[0])))
        r.status = std::atoi(status.c_str());
    else
        r.err = "the machine did not finish the batch: " + stopped + "\n" + account;
    for (const std::string &name : batch_files)
        fs::remove(name);
    return r;
}

/// Returns the batch line that runs `command`, a program in the case's
/// folder with its arguments, through DOSRUN: its standard error goes to
/// RUN.ERR, its standard output to RUN.OUT and its status to RUN.ST. If
/// `paragraphs` is not 0, it is all the memory left for the program.
inline std::string dosrun(const std::string &command, unsigned paragraphs = 0)
{
    const std::string drive = case_drive + "\\";
    return drive + "DOSRUN.COM " + drive + "RUN.ERR " + drive + "RUN.ST " + std::to_string(paragraphs) + " " +
           drive + command + " > " + drive + "RUN.OUT";
}

/// DOS writes a line feed of a text stream as CR LF.
inline const std::string line_end = "\r\n";

/// DOS spells every name in upper case, and so every new file's.
inline constexpr bool upper_case_names = true;

/// The file of a program, by its name: NAME.COM.
inline std::string program_file(const std::string &name)
{
    std::string file = name + EXE_SUFFIX;
    for (char &c : file)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return file;
}

/// Runs `command`, an mtools command, with its output added to `log`.
/// Throws if it fails.
inline void mtools(const std::string &command, const fs::path &log)
{
    if (std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >>'" + log.string() + "' 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command + "\n" + read_file(log));
}

/// Returns the bytes left free on a floppy image, as mtools counts them.
/// Throws if mdir gives no count.
inline std::size_t bytes_free(const fs::path &image)
{
    const fs::path listing = image.string() + ".mdir";
    fs::remove(listing);
    mtools(MDIR " -i '" + image.string() + "' ::", listing);
    const std::string text = read_file(listing);
    fs::remove(listing);
    const std::size_t end = text.find(" bytes free");
    std::string digits;
    if (end != std::string::npos)
        for (std::size_t at = text.rfind('\n', end) + 1; at < end; ++at)
            if (std::isdigit(static_cast<unsigned char>(text[at])))
                digits += text[at];
    if (digits.empty())
        throw std::runtime_error("mdir gives no bytes free for " + image.string() + ":\n" + text);
    return std::stoul(digits);
}

/// Copies onto `image`, a FAT file system as mtools names it (a file, or
/// FILE@@OFFSET for a partition of a hard disk), each file and folder of
/// the current directory, but for those that `elsewhere` names. A read-only
/// file gets DOS's read-only attribute, which DOS honours. If `room` is not
/// 0, a file FILLER then takes all but `room` bytes. Gives the names that it
/// copied, for copy_off_floppy.
inline std::vector<std::string> copy_onto_disk(const fs::path &image, std::size_t room, const fs::path &log,
                                               const std::vector<std::string> &elsewhere = {})
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (std::find(elsewhere.begin(), elsewhere.end(), name) != elsewhere.end())
            continue;
        names.push_back(name);
        mtools(MCOPY " -s -m -D o -i '" + image.string() + "' '" + name + "' ::", log);
        if (entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none)
            mtools(MATTRIB " -i '" + image.string() + "' +r '::" + name + "'", log);
    }
    if (room != 0) {
        const fs::path filler = image.string() + ".filler";
        write_file(filler, std::string(bytes_free(image) - room, '\0'));
        mtools(MCOPY " -i '" + image.string() + "' '" + filler.string() + "' ::FILLER", log);
        fs::remove(filler);
        if (bytes_free(image) != room)
            throw std::runtime_error("the filler left " + std::to_string(bytes_free(image)) + " bytes free, not " +
                                     std::to_string(room));
    }
    return names;
}

/// Makes `image`, a new 1.44 MB floppy, and copies the current directory
/// onto it, as copy_onto_disk does.
inline std::vector<std::string> copy_onto_floppy(const fs::path &image, std::size_t room, const fs::path &log,
                                                 const std::vector<std::string> &elsewhere = {})
{
    mtools(MKFS_FAT " -C '" + image.string() + "' 1440", log);
    return copy_onto_disk(image, room, log, elsewhere);
}

/// Makes the current directory hold what `image` holds, and, if `whole`,
/// expects the floppy's file system to be whole: a DOS that lost clusters
/// or left a broken directory fails the case. DOS spells every name in
/// upper case.
/// A file that was in the directory before, named in `names`, comes back
/// under the name it had, as it would in a folder that DOSBox mounts.
inline void copy_off_floppy(const fs::path &image, const std::vector<std::string> &names, const fs::path &log,
                            bool whole = true)
{
    if (whole) {
        const std::string check = FSCK_FAT " -n '" + image.string() + "' >>'" + log.string() + "' 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0) << "the floppy's file system is not whole:\n" << read_file(log);
    }
    for (const auto &entry : fs::directory_iterator(".")) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(entry.path());
    }
    mtools(MCOPY " -s -m -n -i '" + image.string() + "' '::*' .", log);
    for (const std::string &name : names) {
        if (fs::exists(name))
            continue;
        for (const auto &entry : fs::directory_iterator(".")) {
            if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) {
                fs::rename(entry.path(), name);
                break;
            }
        }
    }
}

/// Returns the newest time that anything under `folder` was written.
inline fs::file_time_type last_change(const fs::path &folder)
{
    auto newest = fs::file_time_type::min();
    std::error_code gone; // a file that the machine removes meanwhile
    for (fs::recursive_directory_iterator it(folder, gone), end; !gone && it != end; it.increment(gone))
        newest = std::max(newest, it->last_write_time(gone));
    return newest;
}

/// How long a machine may go without writing anything before the suite
/// takes it to have stopped answering. DOS writes to its disks at every
/// step of a batch, and a machine boots in a second or two; a DOS that
/// waits at a prompt writes nothing.
inline constexpr auto quiet_limit = std::chrono::seconds(20);

/// Runs `command`, which starts a machine, with a shell, and waits for it
/// to end. Returns an empty string if it ended by itself. Otherwise stops
/// it and returns why: the machine wrote nothing under `watched` for
/// quiet_limit, or it ran for more than `seconds`.
inline std::string run_machine(const std::string &command, const fs::path &watched, unsigned seconds)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, so that the machine and the shell stop together.
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("could not start a machine");
    setpgid(pid, pid);
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    auto written = last_change(watched);
    auto heard = started;
    std::string stopped;
    for (;;) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return stopped;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (const auto newest = last_change(watched); newest != written) {
            written = newest;
            heard = clock::now();
        }
        if (stopped.empty() && clock::now() - heard > quiet_limit)
            stopped = "the machine stopped answering: it wrote nothing for " +
                      std::to_string(quiet_limit.count()) + " s";
        if (stopped.empty() && clock::now() - started > std::chrono::seconds(seconds))
            stopped = "the machine did not end within " + std::to_string(seconds) + " s";
        if (!stopped.empty())
            kill(-pid, SIGKILL);
    }
}

#endif
