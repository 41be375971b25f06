#ifndef TESTS_DOSBOX_H
#define TESTS_DOSBOX_H

// DOS programs run where a user runs them, in DOSBox: headless, with no
// sound, and with the current directory as drive C:.

#include "workdir.h"

#include <cstdlib>
#include <vector>

/// Runs `lines` as a batch file in DOSBox, with the current directory as
/// drive C: and the current drive, and gives back the status of the last
/// program it ran, read through IF ERRORLEVEL as batch files read it, with
/// what went to C:\RUN.OUT and C:\RUN.ERR. `as` goes before the command
/// that starts DOSBox (setpriv, for another user). A batch that DOSBox does
/// not finish gives status -1 and DOSBox's log in place of the error text.
inline result dosbox(const std::vector<std::string> &lines, const std::string &as = "")
{
    // A 386, the least that the programs need, and nothing that makes sound.
    static const char config[] = "[cpu]\ncore=normal\ncputype=386\ncycles=max\n"
                                 "[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n"
                                 "[sblaster]\nsbtype=none\noplmode=none\n[gus]\ngus=false\n"
                                 "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
                                 "[joystick]\njoysticktype=none\n[ipx]\nipx=false\n";
    const fs::path drive = fs::current_path();
    // DOSBox's home and settings lie beside the drive, not on it.
    const fs::path box = drive.string() + ".dosbox";
    fs::create_directory(box);
    write_file(box / "dosbox.conf", config);

    std::string batch = "@ECHO OFF\r\n";
    for (const std::string &line : lines)
        batch += line + "\r\n";
    // IF ERRORLEVEL n holds for n and above, so the last that holds is the
    // status.
    batch += "SET S=0\r\n";
    for (int level = 1; level <= 255; ++level)
        batch += "IF ERRORLEVEL " + std::to_string(level) + " SET S=" + std::to_string(level) + "\r\n";
    batch += "ECHO %S%> C:\\RUN.ST\r\n";
    write_file("RUN.BAT", batch);
    fs::copy_file(DOSRUN, "DOSRUN.COM", fs::copy_options::overwrite_existing);
    // Whoever DOSBox runs as may write these, as the shell writes run.out
    // for a program run as another user.
    for (const char *name : {"RUN.OUT", "RUN.ERR", "RUN.ST"}) {
        write_file(name, "");
        fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read |
                                  fs::perms::others_write);
    }

    const std::string command =
        as + "env HOME='" + box.string() + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
        "timeout 60 " DOSBOX " -conf '" + (box / "dosbox.conf").string() + "' -c 'MOUNT C \"" +
        drive.string() + "\"' -c C: -c 'CALL RUN.BAT' -c EXIT >'" + (box / "log").string() +
        "' 2>&1 </dev/null";
    std::system(command.c_str());

    const std::string status = read_file("RUN.ST");
    result r{-1, read_file("RUN.OUT"), read_file("RUN.ERR")};
    if (!status.empty())
        r.status = std::atoi(status.c_str());
    else
        r.err = "DOSBox did not finish the batch:\n" + read_file(box / "log");
    for (const char *name : {"RUN.BAT", "RUN.OUT", "RUN.ERR", "RUN.ST", "DOSRUN.COM"})
        fs::remove(name);
    fs::remove_all(box);
    return r;
}

/// The batch line that runs `command`, a program in C:\ and its arguments,
/// through DOSRUN, which every run has in C:\, so that its standard error
/// reaches C:\RUN.ERR.
/// `paragraphs`, when not 0, is all the memory it is left to load into.
inline std::string dosrun(const std::string &command, unsigned paragraphs = 0)
{
    return "C:\\DOSRUN.COM C:\\RUN.ERR " + std::to_string(paragraphs) + " C:\\" + command +
           " > C:\\RUN.OUT";
}

#endif
