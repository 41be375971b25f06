#ifndef TESTS_DOS_DOSBOX_H
#define TESTS_DOS_DOSBOX_H

// How the DOS suite runs DOS programs in DOSBox, where users run them:
// headless, with no sound, and with the case's folder as drive C:.

#include "batch.h"

/// Runs `lines` as a batch file in DOSBox, with drive C: as the current
/// drive (see write_batch and read_batch). C: is the case's folder itself,
/// unless `options.room` asks for a floppy: then C: is a floppy image that
/// holds a copy of the folder, which comes back into the folder after the
/// run. `as` goes before the command that starts DOSBox (setpriv, to run
/// it as another user). DOSBox cannot write-protect a floppy.
inline result run_dos(const std::vector<std::string> &lines, const std::string &as = "",
                      const dos_options &options = {})
{
    if (options.write_protected)
        throw std::runtime_error("DOSBox cannot write-protect a floppy");
    // A 386, the least that the programs need, and nothing that makes sound.
    static const char config[] = "[cpu]\ncore=normal\ncputype=386\ncycles=max\n"
                                 "[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n"
                                 "[sblaster]\nsbtype=none\noplmode=none\n[gus]\ngus=false\n"
                                 "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
                                 "[joystick]\njoysticktype=none\n[ipx]\nipx=false\n";
    const fs::path drive = fs::current_path();
    // DOSBox's home, its settings and its floppy lie beside the drive, not on it.
    const fs::path box = drive.string() + ".dosbox", log = box / "log", floppy = box / "FLOPPY.IMG";
    fs::create_directory(box);
    write_file(box / "dosbox.conf", config);
    write_file(log, "");
    write_batch(lines);
    std::vector<std::string> names;
    std::string mount = "MOUNT C \"" + drive.string() + "\"";
    if (options.room != 0) {
        names = copy_onto_floppy(floppy, options.room, log);
        mount = "IMGMOUNT C \"" + floppy.string() + "\" -t floppy";
    }

    const std::string command = as + "env HOME='" + box.string() +
                                "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " DOSBOX " -conf '" +
                                (box / "dosbox.conf").string() + "' -c '" + mount +
                                "' -c C: -c 'CALL RUN.BAT' -c EXIT >>'" + log.string() + "' 2>&1 </dev/null";
    const std::string stopped = run_machine(command, box.parent_path(), options.seconds);
    if (options.room != 0)
        copy_off_floppy(floppy, names, log);
    const result r = read_batch(stopped, read_file(log));
    fs::remove_all(box);
    return r;
}

/// Returns what a user sees of `command`, a batch file, run by DOSBox's
/// shell. That shell redirects a batch file's output only through a shell
/// of its own.
inline std::string shown_by_batch(const std::string &command)
{
    return run_dos({"%COMSPEC% /C " + command + " > " + case_drive + "\\RUN.OUT"}).out;
}

/// Whether the DOS fault cases give each fault at every later call of each
/// failed run. DOSBox runs a program in milliseconds, so a case may run
/// thousands.
inline constexpr bool every_pair = true;

#endif
