#ifndef TESTS_DOSBATCH_H
#define TESTS_DOSBATCH_H

// What both DOS machines of the suite share: the drive that holds a case's
// folder, how a machine runs a case, the batch file that runs a case's
// lines and reads back the status of the last program, and the line that
// runs a program through DOSRUN. Each machine's header gives `run_dos`,
// which runs the lines there.

#include "workdir.h"

#include <cctype>
#include <cstdlib>
#include <vector>

/// DOSBox mounts the case's folder as C:; the PC boots from A: and has the
/// folder on its second floppy, B:.
#ifdef KIVO_DOS_PC
inline const std::string case_drive = "B:";
#else
inline const std::string case_drive = "C:";
#endif

/// How a machine runs a case, beyond its lines.
struct dos_options {
    /// A machine that has not ended by then is stopped.
    unsigned seconds = 60;
    /// On a PC, when not 0, what B: is left with free, by a file FILLER
    /// that takes the rest.
    std::size_t room = 0;
    /// On a PC, B: is write-protected; the batch, DOSRUN and the files they
    /// write are on A:, the boot floppy, instead.
    bool write_protected = false;
};

/// Writes RUN.BAT, which runs `lines`, and puts DOSRUN.COM beside it on
/// `drive`, where the machine puts the batch, and the files that DOSRUN and
/// the lines write their output to. Whoever the machine runs as may write
/// these, as the shell writes run.out for a program run as another user.
/// The status of the last line goes to RUN.ST: DOSRUN writes it there
/// itself, where the last line runs it; otherwise, since IF ERRORLEVEL n
/// holds for n and above, the batch writes the last level that holds, which
/// takes DOS a second and more.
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

/// What the batch left: the status, -1 where it never wrote one (and then
/// `log`, the machine's own account, in place of the error text), and what
/// went to RUN.OUT and RUN.ERR. The batch's files go.
inline result read_batch(const std::string &log)
{
    const std::string status = read_file("RUN.ST");
    result r{-1, read_file("RUN.OUT"), read_file("RUN.ERR")};
    if (!status.empty())
        r.status = std::atoi(status.c_str());
    else
        r.err = "the machine did not finish the batch:\n" + log;
    for (const char *name : {"RUN.BAT", "RUN.OUT", "RUN.ERR", "RUN.ST", "DOSRUN.COM"})
        fs::remove(name);
    return r;
}

/// The batch line that runs `command`, a program in the case's folder and
/// its arguments, through DOSRUN, so that its standard error reaches
/// RUN.ERR, its standard output RUN.OUT and its status RUN.ST.
/// `paragraphs`, when not 0, is all the memory it is left to load into.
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
inline std::string program_file(const std::string &program)
{
    std::string file = program + EXE_SUFFIX;
    for (char &c : file)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return file;
}

/// The bytes left free on a floppy image, as mtools counts them.
inline std::size_t bytes_free(const std::string &image)
{
    const std::string listing = image + ".mdir";
    const std::string command = "MTOOLS_SKIP_CHECK=1 " MDIR " -i '" + image + "' :: >'" + listing + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string text = read_file(listing);
    fs::remove(listing);
    const std::size_t end = text.find(" bytes free");
    std::string digits;
    for (std::size_t at = text.rfind('\n', end) + 1; at < end; ++at)
        if (std::isdigit(static_cast<unsigned char>(text[at])))
            digits += text[at];
    return digits.empty() ? 0 : std::stoul(digits);
}

#endif
