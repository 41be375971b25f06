// The built programs, run as a user runs them: in the directory that holds
// kivo.exe, with stdout, stderr and the exit status checked exactly.

#include "machine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <strings.h>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

struct tool {
    const char *program;
    std::size_t offset;
    std::size_t length;
    const char *outname;
    const char *upper; // the output name as DOS media spell it
    const char *createmsg;
    const char *writemsg;
    const char *writtenmsg;
    // The least free memory, in paragraphs, that a DOS run completes in, as
    // doc/DOS.md gives it: in DOSBox, on FreeDOS and on MS-DOS.
    unsigned dosbox_paragraphs;
    unsigned freedos_paragraphs;
    unsigned msdos_paragraphs;
};

const tool tools[] = {
    {"kivosnd", 115936, 4756, "sounds.kvo", "SOUNDS.KVO", "Couldn't create SOUNDS.KVO\n",
     "Couldn't write SOUNDS.KVO\n", "SOUNDS.KVO written...\n", 8416 / 16, 8416 / 16, 8336 / 16},
    {"kivo2snd", 154048, 6248, "sounds.kv2", "SOUNDS.KV2", "Couldn't create SOUNDS.KV2\n",
     "Couldn't write SOUNDS.KV2\n", "SOUNDS.KV2 written...\n", 9904 / 16, 9904 / 16, 9824 / 16},
};

#ifdef KIVO_DOS_TEST
// The least free memory, in paragraphs, that a run completes in here.
unsigned least_paragraphs(const tool &t)
{
#if defined(KIVO_MSDOS)
    return t.msdos_paragraphs;
#elif defined(KIVO_FREEDOS)
    return t.freedos_paragraphs;
#else
    return t.dosbox_paragraphs;
#endif
}
#endif

// Names the case in test listings by its program rather than its bytes.
void PrintTo(const tool &t, std::ostream *os)
{
    *os << t.program;
}

const char openmsg[] = "Couldn't open KIVO.EXE.\n";
const char readmsg[] = "Couldn't read KIVO.EXE.\n";
#ifdef KIVO_DOS_TEST
const char allocmsg[] = "Couldn't allocate memory\n";
#endif
const char donemsg[] = "Done.\n";

// Taken while the current directory is still the one the tests start in.
const fs::path tools_dir = fs::absolute(TOOLS_DIR);

// Messages go out on text streams, so they reach a file or the console with
// the platform's line end.
std::string text(std::string msg)
{
    for (std::size_t at = 0; (at = msg.find('\n', at)) != std::string::npos; at += line_end.size())
        msg.replace(at, 1, line_end);
    return msg;
}

// A new output takes the name as spelled, where names keep their case.
const char *new_name(const tool &t)
{
    return upper_case_names ? t.upper : t.outname;
}

// The program is copied beside kivo.exe first, so that a case may run it as
// another user who cannot read the build tree.
std::string install(const char *program)
{
    const std::string exe = program_file(program);
    fs::copy_file(tools_dir / exe, exe, fs::copy_options::skip_existing);
    return exe;
}

result run(const char *program, const std::string &args = "", const std::string &as = "")
{
    return run_program(install(program), args, as);
}

// Blocks differ in thousands of bytes; say where, rather than print them.
testing::AssertionResult same_bytes(const std::string &got, const std::string &want)
{
    if (got == want)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were expected, first difference at byte " << at;
}

// The entries of the current directory that DOS would take for `name`.
std::set<std::string> spellings(const char *name)
{
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator("."))
        if (strcasecmp(entry.path().filename().string().c_str(), name) == 0)
            found.insert(entry.path().filename().string());
    return found;
}

class Tool : public Workdir, public testing::WithParamInterface<tool> {
protected:
    const tool &t = GetParam();

    std::string source(std::size_t size) const { return pattern(size); }
    std::string block() const { return pattern(t.offset + t.length).substr(t.offset); }

    void expect_done(const result &r) const
    {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, text(std::string(t.writtenmsg) + donemsg));
        EXPECT_EQ(r.err, "");
    }

    void expect_failed(const result &r, const std::string &msg) const
    {
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, text(msg));
    }
};

TEST_P(Tool, CopiesTheBlockByteForByte)
{
    for (std::size_t size : {t.offset + t.length, t.offset + t.length + 1, t.offset + 3 * t.length}) {
        SCOPED_TRACE(size);
        write_file("kivo.exe", source(size));
        expect_done(run(t.program));
        EXPECT_TRUE(same_bytes(read_file(new_name(t)), block()));
        EXPECT_EQ(spellings(t.outname), std::set<std::string>{new_name(t)});
    }
}

TEST_P(Tool, ReplacesALongerOutputAndCutsItToLength)
{
    write_file("kivo.exe", source(t.offset + t.length));
    write_file(t.outname, std::string(3 * t.length, '\xee'));
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
}

TEST_P(Tool, IgnoresArguments)
{
    write_file("kivo.exe", source(t.offset + t.length));
    for (const char *args : {" /?", " --help", " -h -v", " other.exe out.bin"}) {
        SCOPED_TRACE(args);
        expect_done(run(t.program, args));
        EXPECT_TRUE(same_bytes(read_file(new_name(t)), block()));
        EXPECT_FALSE(fs::exists("out.bin"));
    }
}

// Each of these fails before the output is opened, so an earlier copy must
// survive it and no new one may appear.
TEST_P(Tool, FailsBeforeTouchingTheOutput)
{
    struct failure {
        const char *what;
        bool has_source;
        std::size_t size;
        const char *msg;
    };
    const failure failures[] = {
        {"no source", false, 0, openmsg},
        {"empty source", true, 0, readmsg},
        {"source ends before the block", true, t.offset - 1, readmsg},
        {"source ends at the block", true, t.offset, readmsg},
        {"source one byte short", true, t.offset + t.length - 1, readmsg},
    };
    for (const failure &f : failures) {
        for (bool earlier_copy : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (earlier_copy ? ", earlier copy" : ""));
            fs::remove("kivo.exe");
            fs::remove(t.outname);
            if (f.has_source)
                write_file("kivo.exe", source(f.size));
            if (earlier_copy)
                write_file(t.outname, "earlier copy");
            expect_failed(run(t.program), f.msg);
            if (earlier_copy)
                EXPECT_EQ(read_file(t.outname), "earlier copy");
            else
                EXPECT_EQ(spellings(t.outname), std::set<std::string>{});
        }
    }
}

TEST_P(Tool, CannotCreateAnOutputThatIsADirectory)
{
    write_file("kivo.exe", source(t.offset + t.length));
    fs::create_directory(t.outname);
    expect_failed(run(t.program), t.createmsg);
    EXPECT_TRUE(fs::is_directory(t.outname));
}

TEST_P(Tool, LeavesAReadOnlyOutputAsItWas)
{
    write_file("kivo.exe", source(t.offset + t.length));
    write_file(t.outname, "earlier copy");
    fs::permissions(t.outname, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string as;
#ifndef _WIN32
    // Permission bits do not stop root, so root runs the case as nobody.
    if (geteuid() == 0) {
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
#endif
    expect_failed(run(t.program, "", as), t.createmsg);
    EXPECT_EQ(read_file(t.outname), "earlier copy");
}

// DOS has no full device; a full floppy stands in for it below.
#if !defined(_WIN32) && !defined(KIVO_DOS_TEST)
// A write cut short, by a file-size limit here, leaves no cut copy: not
// under the name it was written under, whatever its case, nor where a
// symbolic link of that name leads, whose target goes and whose link stays
// for the next run to write through. A link to a device (the full device,
// which fails every write) is left as it is, and so is the device.
TEST_P(Tool, RemovesAnOutputThatCouldNotBeWrittenWhole)
{
    write_file("kivo.exe", source(t.offset + t.length));
    fs::create_directory("saves");
    const std::string limited = "sh -c 'ulimit -f 2 && trap \"\" XFSZ && exec \"$0\" \"$@\"' ";
    for (const char *name : {t.outname, t.upper}) {
        SCOPED_TRACE(name);
        write_file(name, "earlier copy");
        expect_failed(run(t.program, "", limited), t.writemsg);
        EXPECT_EQ(spellings(t.outname), std::set<std::string>{});

        fs::create_symlink("saves/sounds.dat", name);
        expect_failed(run(t.program, "", limited), t.writemsg);
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_FALSE(fs::exists("saves/sounds.dat"));
        fs::remove(name);

        fs::create_symlink("/dev/full", name);
        expect_failed(run(t.program), t.writemsg);
        EXPECT_EQ(fs::read_symlink(name), "/dev/full");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
        fs::remove(name);
    }
}
#endif

#ifdef _WIN32
// Wine has no full device, but it reports a write that a file-size limit
// cuts short as Windows reports a full disk. The limit is set on the Unix
// side, in a shell that wine starts, for the run alone.
TEST_P(Tool, RemovesAnOutputThatCouldNotBeWrittenWhole)
{
    write_file("kivo.exe", source(t.offset + t.length));
    const std::string exe = install(t.program);
    // The case's folder as the Unix side names it.
    ASSERT_EQ(std::system("winepath -u . >unix.dir"), 0);
    std::string here = read_file("unix.dir");
    here.erase(here.find_last_not_of("\r\n") + 1);
    const std::string command = "start /unix /bin/sh -c \"cd '" + here +
                                "' && ulimit -f 2 && trap '' XFSZ && " WINE " " + exe +
                                " >run.out 2>run.err </dev/null; echo $? >run.tmp && mv run.tmp run.st\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // start does not wait for a Unix program: the shell's last file says it is done.
    for (int tenths = 0; tenths < 600 && !fs::exists("run.st"); ++tenths)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists("run.st")) << "the shell did not finish in a minute";
    const result r{std::atoi(read_file("run.st").c_str()), read_file("run.out"), read_file("run.err")};
    expect_failed(r, t.writemsg);
    EXPECT_EQ(spellings(t.outname), std::set<std::string>{});
}

// Batch files read the status through ERRORLEVEL, and `IF ERRORLEVEL 255`
// holds for 255 and above only: a failure must arrive as 255, not as -1.
TEST_P(Tool, SetsErrorlevelForBatchFiles)
{
    const std::string exe = install(t.program);
    write_file("check.bat", "@echo off\r\n" + exe + " >nul 2>nul\r\n"
                            "echo %ERRORLEVEL%\r\n"
                            "if errorlevel 255 echo failed\r\n");
    // The batch file ends with the status of its last command, as cmd sees it.
    EXPECT_EQ(std::system("check.bat >check.out"), 255);
    EXPECT_EQ(read_file("check.out"), "255\r\nfailed\r\n");

    write_file("kivo.exe", source(t.offset + t.length));
    EXPECT_EQ(std::system("check.bat >check.out"), 1);
    EXPECT_EQ(read_file("check.out"), "1\r\n");
}
#endif

TEST_P(Tool, FindsTheSourceInAnyCase)
{
    for (const char *name : {"KIVO.EXE", "Kivo.Exe", "kIVO.exe"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir_ / "kivo-case");
        fs::create_directory(dir_ / "kivo-case");
        fs::current_path(dir_ / "kivo-case");
        write_file(name, source(t.offset + t.length));
        expect_done(run(t.program));
        EXPECT_TRUE(same_bytes(read_file(new_name(t)), block()));
        EXPECT_EQ(spellings(t.outname), std::set<std::string>{new_name(t)});
        fs::current_path(dir_);
    }
}

TEST_P(Tool, ReplacesAnUpperCaseOutputRatherThanAddingOne)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    write_file(t.upper, std::string(2 * t.length, 'x'));
    expect_done(run(t.program));
    EXPECT_EQ(spellings(t.outname), std::set<std::string>{t.upper});
    EXPECT_TRUE(same_bytes(read_file(t.upper), block()));
}

#if !defined(_WIN32) && !defined(KIVO_DOS_TEST)
// Cases that only a file system which tells case apart can pose.
TEST_P(Tool, PrefersTheExactSpellingOverOtherCases)
{
    write_file("KIVO.EXE", source(t.offset + t.length) + "upper");
    write_file("kivo.exe", pattern(t.offset + t.length, 2));
    write_file("SOUNDS.KVO", "other case");
    write_file("SOUNDS.KV2", "other case");
    write_file(t.outname, "earlier copy");
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), pattern(t.offset + t.length, 2).substr(t.offset)));
    EXPECT_EQ(read_file(t.upper), "other case");
}

// DOS names end where they end: a longer name that begins with the right one
// is another file, neither read nor replaced.
TEST_P(Tool, TakesNoFileWhoseNameOnlyBeginsWithTheName)
{
    const std::string others[] = {"KIVO.EXE.GZ", "kivo.exe~", "Kivo.Exe.bak", std::string(t.upper) + ".BAK",
                                  std::string(t.outname) + "~"};
    for (const std::string &other : others)
        write_file(other, "another file");
    expect_failed(run(t.program), openmsg);

    write_file("KIVO.EXE", source(t.offset + t.length));
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
    for (const std::string &other : others)
        EXPECT_EQ(read_file(other), "another file") << other;
}

TEST_P(Tool, TakesTheFirstOfSeveralOtherSpellingsInByteOrder)
{
    write_file("kIVO.EXE", pattern(t.offset + t.length, 3));
    write_file("KIVO.EXE", source(t.offset + t.length));
    write_file("Kivo.exe", pattern(t.offset + t.length, 4));
    expect_done(run(t.program));
    EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
}
#endif

#ifdef KIVO_DOS_TEST
// DOS reports a full disk not as an error but as a write that moved fewer
// bytes than it was asked to. A floppy with less room left than the block
// shows it, written by the DOS's own FAT code.
TEST_P(Tool, RemovesAnOutputCutShortByAFullFloppy)
{
    const std::size_t room = 1024;
    write_file("KIVO.EXE", source(t.offset + t.length));
    const std::string exe = install(t.program);
#ifdef KIVO_DOS_PC
    // The case's own drive is the floppy.
    pc_options full;
    full.room = room;
    expect_failed(run_dos({dosrun(exe)}, "", full), t.writemsg);
    EXPECT_EQ(spellings(t.outname), std::set<std::string>{});
#else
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
#endif
}

// A .COM program gets the largest block of memory that DOS has free. Where
// that cannot hold the buffer below the stack, the run must say so, not
// write over its own stack; with the least memory doc/DOS.md gives, it
// completes.
TEST_P(Tool, ReportsMemoryItCannotHaveAndLeavesTheOutputAlone)
{
    write_file("kivo.exe", source(t.offset + t.length));
    write_file(t.outname, "earlier copy");
    // 4 KiB: room for the program, not for its buffer; and one paragraph
    // short of what the run needs.
    const unsigned least = least_paragraphs(t);
    for (unsigned paragraphs : {256u, least - 1}) {
        SCOPED_TRACE(paragraphs);
        expect_failed(run_dos({dosrun(install(t.program), paragraphs)}), allocmsg);
        EXPECT_EQ(read_file(t.outname), "earlier copy");
    }
    expect_done(run_dos({dosrun(install(t.program), least)}));
    EXPECT_TRUE(same_bytes(read_file(t.outname), block()));
}

// DOS fails a call as a disk does, full, write-protected or failing: with
// an error, with a read or write that moves fewer bytes than asked, or by
// a critical error, which the program's handler answers from what DOS
// allows. DOSRUN fails each call of a run that touches a file in turn,
// with each fault that the call can meet, and then each pair of such
// calls. Every run must end as the Linux tests have it: complete, with a
// right copy; or failed, with exactly the message of the step that failed,
// nothing on standard output, no copy left once the output was created,
// and an earlier copy untouched where it was not. A critical error that
// DOS allows neither Fail nor Ignore for is the one exception: the
// handler answers Abort, and DOS ends the program with status 0.
class DosFaults : public Tool {
protected:
    // One of a run's calls that touch a file, as DOSRUN logs it.
    struct dos_call {
        unsigned service, handle, ax;
        bool carry;
        std::string fault; // as DOSRUN was given it, or -
        int answer;        // the handler's, after a critical error
    };

    // A run: DOSRUN's fault options, and what the run left.
    struct fault_run {
        std::vector<std::string> faults;
        result r{};
        std::vector<dos_call> log{};
        bool left = false; // the output was there after the run
        std::string output{};
    };

    // What each service can meet: its DOS errors, and for reads and
    // writes, short counts. Then critical errors, by what the handler may
    // answer: Fail, Retry and Ignore; Retry and Ignore; Fail and Retry;
    // Retry alone; and on DOS 2, which says nothing of it (run with /2).
    static std::vector<std::string> errors_of(unsigned service)
    {
        switch (service) {
        case 0x3D: // open: file not found, too many open files, access denied
            return {"E02", "E04", "E05"};
        case 0x3C: // create: path not found, too many open files, access denied
            return {"E03", "E04", "E05"};
        case 0x42: // seek: invalid function, invalid handle
            return {"E01", "E06"};
        case 0x3F:
        case 0x40: // read, write: access denied, invalid handle
            return {"E05", "E06", "H", "Z"};
        case 0x3E: // close: invalid handle
            return {"E06"};
        default: // delete: file not found, access denied
            return {"E02", "E05"};
        }
    }
    static std::vector<std::string> faults_of(unsigned service)
    {
        std::vector<std::string> faults = errors_of(service);
        for (const char *critical : {"X38", "X30", "X18", "X10", "X00"})
            faults.push_back(critical);
        return faults;
    }

    static bool on_dos2(const std::vector<std::string> &faults)
    {
        return std::any_of(faults.begin(), faults.end(),
                           [](const std::string &f) { return f.find("X00") != std::string::npos; });
    }

    // The handler's answer: Fail (3) where DOS allows it, else Ignore (0)
    // where DOS allows that or is DOS 2, else Abort (2).
    static int answer_to(const std::string &fault, bool dos2)
    {
        const unsigned allowed = static_cast<unsigned>(std::stoul(fault.substr(1), nullptr, 16));
        return dos2 ? 0 : (allowed & 0x08) ? 3 : (allowed & 0x20) ? 0 : 2;
    }

    // Runs each run in turn in one machine, each with the earlier copy in
    // place as it begins, and fills in what each left.
    void run_all(std::vector<fault_run> &runs)
    {
        const std::string exe = install(t.program), out = t.upper;
        for (const char *folder : {"E", "L", "O", "S", "T", "X"}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        write_file("EARLIER", "earlier copy");
        std::vector<std::string> lines;
        for (std::size_t n = 0; n < runs.size(); ++n) {
            const std::string at = std::to_string(n);
            std::string options = on_dos2(runs[n].faults) ? "/2 " : "";
            for (const std::string &f : runs[n].faults)
                options += f + " ";
            lines.push_back("COPY EARLIER " + out + " > NUL");
            lines.push_back("DOSRUN.COM " + options + "/LL\\" + at + ".LOG E\\" + at + ".ERR T\\" + at + ".ST 0 " +
                            exe + " > O\\" + at + ".OUT");
            // The shell opens a line's redirection whether or not its IF
            // holds, so the mark that the output was there is a copy.
            lines.push_back("IF EXIST " + out + " COPY EARLIER X\\" + at + ".EX > NUL");
            lines.push_back("IF EXIST " + out + " COPY " + out + " S\\" + at + ".OUT > NUL");
            lines.push_back("IF EXIST " + out + " DEL " + out);
        }
#ifdef KIVO_DOS_PC
        pc_options long_run;
        long_run.seconds = 600;
        const result session = run_dos(lines, "", long_run);
#else
        const result session = run_dos(lines, "", 600);
#endif
        ASSERT_NE(session.status, -1) << session.err;
        for (std::size_t n = 0; n < runs.size(); ++n) {
            fault_run &run = runs[n];
            const std::string at = std::to_string(n);
            ASSERT_TRUE(fs::exists("T/" + at + ".ST")) << "run " << at << " did not end:\n" << session.console;
            run.r = {std::stoi(read_file("T/" + at + ".ST")), read_file("O/" + at + ".OUT"),
                     read_file("E/" + at + ".ERR")};
            run.left = fs::exists("X/" + at + ".EX");
            if (fs::exists("S/" + at + ".OUT"))
                run.output = read_file("S/" + at + ".OUT");
            std::istringstream log(read_file("L/" + at + ".LOG"));
            std::string service, handle, ax, carry, fault;
            while (log >> service >> handle >> ax >> carry >> fault) {
                dos_call c{static_cast<unsigned>(std::stoul(service, nullptr, 16)),
                           static_cast<unsigned>(std::stoul(handle, nullptr, 16)),
                           static_cast<unsigned>(std::stoul(ax, nullptr, 16)), carry == "1", fault, -1};
                if (const std::size_t equals = fault.find('='); equals != std::string::npos) {
                    c.answer = std::stoi(fault.substr(equals + 1));
                    c.fault.erase(equals);
                }
                run.log.push_back(c);
            }
        }
    }

    // A run with no fault, then one with each fault at each of its calls.
    std::vector<fault_run> singles()
    {
        std::vector<fault_run> clean(1);
        run_all(clean);
        EXPECT_GE(clean[0].log.size(), 6u);
        expect_right(clean[0]);
        std::vector<fault_run> runs;
        for (std::size_t n = 0; n < clean[0].log.size(); ++n)
            for (const std::string &f : faults_of(clean[0].log[n].service))
                runs.push_back({{"/F" + std::to_string(n + 1) + ":" + f}});
        run_all(runs);
        return runs;
    }

    // Checks a run against what its log says of it.
    void expect_right(const fault_run &run) const
    {
        std::string faults;
        for (const std::string &f : run.faults)
            faults += f + " ";
        SCOPED_TRACE(faults);
        const bool dos2 = on_dos2(run.faults);
        // The first fault that can change how the run ends decides it: an
        // Abort, anywhere; else not one on the source's close, which comes
        // once the copy is made or given up. A delete that DOS refuses
        // leaves the file it was to remove.
        unsigned source = 0xFFFF;
        int status = 1;
        std::string msg;
        bool created = false, kept = false;
        for (const dos_call &c : run.log) {
            if (c.fault[0] == 'X') {
                EXPECT_EQ(c.answer, answer_to(c.fault, dos2)) << c.fault;
            }
            if (c.service == 0x3C && !c.carry)
                created = true;
            if (c.fault == "-") {
                if (c.service == 0x3D && !c.carry)
                    source = c.ax;
                continue;
            }
            if (c.service == 0x41)
                kept = true;
            if (c.fault[0] == 'X' && answer_to(c.fault, dos2) == 2) {
                status = 0;
                break;
            }
            if (status != 1 || (c.service == 0x3E && c.handle == source))
                continue;
            status = 255;
            msg = c.service == 0x3D                        ? openmsg
                  : c.service == 0x42 || c.service == 0x3F ? readmsg
                  : c.service == 0x3C                      ? t.createmsg
                                                           : t.writemsg;
        }
        if (status == 1) {
            expect_done(run.r);
            EXPECT_TRUE(run.left);
            EXPECT_TRUE(same_bytes(run.output, block()));
            return;
        }
        if (status == 255) {
            expect_failed(run.r, msg);
        } else {
            // DOS ends the program where it is, with what it has printed.
            EXPECT_EQ(run.r.status, 0);
        }
        if (!created) {
            EXPECT_TRUE(run.left);
            EXPECT_EQ(run.output, "earlier copy");
        } else if (status == 255 && !kept) {
            EXPECT_FALSE(run.left) << run.output.size() << " bytes left";
        }
    }
};

TEST_P(DosFaults, EndRightWhicheverCallFails)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    for (const fault_run &run : singles())
        expect_right(run);
}

// The second fault comes at each call after the first, with the service's
// first error, and at a close also with a critical error, which is where
// a cut copy could come back.
TEST_P(DosFaults, EndRightWhicheverTwoCallsFail)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    std::vector<fault_run> pairs;
    for (const fault_run &single : singles()) {
        const std::string &first = single.faults[0];
        const std::size_t colon = first.find(':');
        const std::size_t at = std::stoul(first.substr(2, colon - 2));
        if (single.r.status == 0)
            continue;
        for (std::size_t n = at; n < single.log.size(); ++n) {
            std::vector<std::string> seconds = {errors_of(single.log[n].service)[0]};
            if (single.log[n].service == 0x3E)
                seconds.push_back(on_dos2(single.faults) ? "X00" : "X38");
            for (const std::string &second : seconds)
                pairs.push_back({{first, "/F" + std::to_string(n + 1) + ":" + second}});
        }
    }
    run_all(pairs);
    for (const fault_run &run : pairs)
        expect_right(run);
}

INSTANTIATE_TEST_SUITE_P(Both, DosFaults, testing::ValuesIn(tools),
                         [](const testing::TestParamInfo<tool> &info) { return info.param.program; });
#endif

#ifdef KIVO_DOS_PC
// A write-protected floppy, a drive that is not ready or a failing disk
// make DOS meet a critical error. It must fail the call that met it, which
// the run then reports, rather than ask "Abort, Retry, Ignore, Fail?",
// which no batch file can answer: a prompt would wait until the machine
// is stopped.
TEST_P(Tool, ReportsAWriteProtectedFloppyWithoutAsking)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    const std::string exe = install(t.program);
    pc_options protected_floppy;
    protected_floppy.write_protected = true;
    const result r =
        run_dos({"A:\\DOSRUN.COM A:\\RUN.ERR A:\\RUN.ST 0 B:\\" + exe + " > A:\\RUN.OUT"}, "", protected_floppy);
    expect_failed(r, t.createmsg);
    EXPECT_EQ(spellings(t.outname), std::set<std::string>{});
}

// Ctrl-C pressed while the output is being written would end the run
// through DOS, with ERRORLEVEL 0 and a cut copy left behind; the run
// ignores it and ends as it would have. DOS looks for Ctrl-C at every call
// with BREAK ON, and on the keyboard, not on the serial console.
TEST_P(Tool, IgnoresCtrlCWhileItWritesTheOutput)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    const std::string exe = install(t.program);
    result r = run_dos({"CTTY CON", "BREAK ON",
                        "B:\\DOSRUN.COM /C B:\\RUN.ERR B:\\RUN.ST 0 B:\\" + exe + " > B:\\RUN.OUT"});
#ifdef KIVO_MSDOS
    // MS-DOS echoes the Ctrl-C it has taken, before it asks the program
    // what to do with it, on standard output, which is the file here.
    EXPECT_EQ(r.out.substr(0, 4), "^C\r\n");
    r.out.erase(0, 4);
#endif
    expect_done(r);
    EXPECT_TRUE(same_bytes(read_file(new_name(t)), block()));
}

// A DOS kernel loads a .COM into whatever block is free, however little it
// holds. In every block from one that holds little more than the file to a
// little past the least the run needs, a run either completes or says that
// it cannot have the memory, touching no file: it never hangs, and never
// prints anything else. One machine runs the whole sweep, each run through
// DOSRUN, which leaves its status in a file of the run's own.
TEST_P(Tool, CompletesOrFailsCleanlyInAnyBlockItIsLoadedInto)
{
    write_file("KIVO.EXE", source(t.offset + t.length));
    const std::string exe = install(t.program);
    for (const char *folder : {"E", "O", "S", "T"})
        fs::create_directory(folder);
    const unsigned least = least_paragraphs(t), from = 100, to = least + 8;
    std::vector<std::string> lines;
    for (unsigned n = from; n <= to; ++n) {
        const std::string at = std::to_string(n);
        lines.push_back("B:\\DOSRUN.COM B:\\E\\" + at + ".ERR B:\\T\\" + at + ".ST " + at + " B:\\" + exe +
                        " > B:\\O\\" + at + ".OUT");
        lines.push_back(std::string("IF EXIST ") + t.upper + " COPY " + t.upper + " B:\\S\\" + at + ".OUT > NUL");
        lines.push_back(std::string("IF EXIST ") + t.upper + " DEL " + t.upper);
    }
    pc_options long_run;
    long_run.seconds = 600;
    const result r = run_dos(lines, "", long_run);
    EXPECT_NE(r.status, -1) << r.err;

    unsigned loaded = 0, next = from;
    for (; next <= to && fs::exists("T/" + std::to_string(next) + ".ST"); ++next) {
        SCOPED_TRACE(next);
        const std::string at = std::to_string(next);
        const unsigned status = static_cast<unsigned>(std::stoul(read_file("T/" + at + ".ST")));
        const std::string out = read_file("O/" + at + ".OUT"), err = read_file("E/" + at + ".ERR");
        if (status == 254) // DOSRUN: DOS would not load the program there
            continue;
        ++loaded;
        if (next >= least) {
            EXPECT_EQ(status, 1u);
        }
        if (status == 1) {
            EXPECT_EQ(out, text(std::string(t.writtenmsg) + donemsg));
            EXPECT_EQ(err, "");
            EXPECT_TRUE(same_bytes(read_file("S/" + at + ".OUT"), block()));
        } else {
            EXPECT_EQ(status, 255u);
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, text(allocmsg));
            EXPECT_FALSE(fs::exists("S/" + at + ".OUT"));
        }
    }
    EXPECT_EQ(next, to + 1) << "the sweep ended early:\n" << r.console;
    EXPECT_GT(loaded, 0u);
}
#endif

INSTANTIATE_TEST_SUITE_P(Both, Tool, testing::ValuesIn(tools),
                         [](const testing::TestParamInfo<tool> &info) { return info.param.program; });

class Tools : public Workdir {};

TEST_F(Tools, BothRunInOneDirectoryWithoutTouchingEachOther)
{
    const std::string exe = pattern(tools[1].offset + tools[1].length + 100);
    write_file("kivo.exe", exe);
    for (const tool &t : tools) {
        const result r = run(t.program);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, text(std::string(t.writtenmsg) + donemsg));
    }
    for (const tool &t : tools)
        EXPECT_TRUE(same_bytes(read_file(new_name(t)), exe.substr(t.offset, t.length))) << t.outname;
}

#ifdef _WIN32
// The batch example that comes with the programs, run by cmd: only a
// complete run, status 1, may count as one.
TEST_F(Tools, TheExampleBatchFileSaysFailedUnlessTheRunCompleted)
{
    fs::copy_file(EXTRACT_BAT, "extract.bat");
    const auto batch = [] {
        std::system("extract.bat >batch.out 2>nul");
        return read_file("batch.out");
    };
    const std::string failed = "No sound data: see the message above.\r\n";

    // cmd sets 9009 for a program it cannot find.
    EXPECT_EQ(batch(), failed);

    // Statuses that no run of the program gives, but a broken-off one may:
    // 0xC000013A is Ctrl-C's, a negative ERRORLEVEL.
    fs::copy_file(STANDIN, "kivosnd.exe");
    for (const char *status : {"0", "2", "-1073741510"}) {
        SCOPED_TRACE(status);
        ASSERT_EQ(_putenv_s("KIVO_STANDIN_STATUS", status), 0);
        EXPECT_EQ(batch(), failed);
    }
    _putenv_s("KIVO_STANDIN_STATUS", "");
    fs::remove("kivosnd.exe");

    install("kivosnd");
    EXPECT_EQ(batch(), failed);
    write_file("kivo.exe", pattern(tools[0].offset + tools[0].length));
    EXPECT_EQ(batch(), "SOUNDS.KVO written...\r\nDone.\r\nThe sound data is in SOUNDS.KVO.\r\n");
}
#endif

#ifdef KIVO_DOS_TEST
// The batch example that comes with the programs, run as DOS runs it: it
// must tell a complete run from a failed one by ERRORLEVEL alone.
TEST_F(Tools, TheExampleBatchFileTellsARunFromAFailure)
{
    fs::copy_file(EXTRACT_BAT, "EXTRACT.BAT");
    const std::string failed = "No sound data: see the message above.\r\n";
#ifdef KIVO_DOS_PC
    // The PC's console, its serial port, shows what a user sees: FreeCOM
    // writes a batch file's own lines there, whatever the shell's output is
    // redirected to.
    const std::vector<std::string> batch = {"%COMSPEC% /C EXTRACT.BAT"};
    const auto printed = [&batch] {
        std::string text = run_dos(batch).console;
        // FreeCOM begins each command it runs on a line of its own.
        for (std::size_t at; (at = text.find("\r\n\r\n")) != std::string::npos;)
            text.erase(at, 2);
        while (text.rfind("\r", 0) == 0 || text.rfind("\n", 0) == 0)
            text.erase(0, 1);
        return text;
    };
#else
    // DOSBox's shell redirects a batch file's output only through a shell
    // of its own.
    const std::vector<std::string> batch = {"%COMSPEC% /C EXTRACT.BAT > " + case_drive + "\\RUN.OUT"};
    const auto printed = [&batch] { return run_dos(batch).out; };
#endif

    // What the shell or the program said comes before the batch's verdict.
    const auto says_failed = [&failed](const std::string &text) {
        return text.size() >= failed.size() && text.compare(text.size() - failed.size(), failed.size(), failed) == 0;
    };

    // A program that is not found leaves ERRORLEVEL as it was, 0.
    const std::string missing = printed();
    EXPECT_TRUE(says_failed(missing)) << missing;

    install("kivosnd");
    const std::string no_source = printed();
    EXPECT_TRUE(says_failed(no_source)) << no_source;

    write_file("kivo.exe", pattern(tools[0].offset + tools[0].length));
    EXPECT_EQ(printed(), "SOUNDS.KVO written...\r\nDone.\r\nThe sound data is in SOUNDS.KVO.\r\n");
}
#endif

} // namespace
