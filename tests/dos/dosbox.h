#ifndef TESTS_DOSBOX_H
#define TESTS_DOSBOX_H

// DOS programs run where a user runs them, in DOSBox: headless, with no
// sound, and with the current directory as drive C:.

#include "dosbatch.h"

/// Runs `lines` as a batch file in DOSBox, with the current directory as
/// drive C: and the current drive (see write_batch and read_batch). `as`
/// goes before the command that starts DOSBox (setpriv, for another user).
/// A DOSBox that has not ended after `options.seconds` is stopped. Its C:
/// is the host's folder: it has no floppy of the case's own to fill or
/// write-protect.
inline result run_dos(const std::vector<std::string> &lines, const std::string &as = "",
                      const dos_options &options = {})
{
    EXPECT_TRUE(options.room == 0 && !options.write_protected) << "DOSBox has no floppy of the case's own";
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
    write_batch(lines);

    const std::string command =
        as + "env HOME='" + box.string() + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
        "timeout " + std::to_string(options.seconds) + " " DOSBOX " -conf '" + (box / "dosbox.conf").string() +
        "' -c 'MOUNT C \"" + drive.string() + "\"' -c C: -c 'CALL RUN.BAT' -c EXIT >'" + (box / "log").string() +
        "' 2>&1 </dev/null";
    std::system(command.c_str());
    const result r = read_batch(read_file(box / "log"));
    fs::remove_all(box);
    return r;
}

/// What a user sees of `command`, a batch file run by DOSBox's shell,
/// which redirects a batch file's output only through a shell of its own.
inline std::string shown_by_batch(const std::string &command)
{
    return run_dos({"%COMSPEC% /C " + command + " > " + case_drive + "\\RUN.OUT"}).out;
}

/// Whether the table of DOS faults takes each fault at every later call of
/// each failed run: DOSBox runs a program in milliseconds, so a case may
/// run thousands.
inline constexpr bool every_pair = true;

#endif
