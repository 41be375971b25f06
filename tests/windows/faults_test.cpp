// The programs' file calls, failed in turn as Windows fails them: one call
// at a time, then each write or close of the output with each later call.
// The shipped program runs unchanged, with the C runtime that it loads; a
// DLL of the suite's own, fault_hook.dll, fails the calls (see
// fault_hook.cpp). The tables below say how each run must end.

#include "programs.h"

#include <windows.h>

#include <iostream>
#include <map>
#include <sstream>

namespace suite {
namespace {

// Runs `exe` in the current directory as run_program does, but with
// fault_hook.dll loaded into it before it starts, and KIVO_FAULTS set to
// `faults` (see fault_hook.cpp). The program starts suspended; a thread of
// its own loads the DLL, which patches the import tables; then the program
// runs. Returns what it gave, with the DLL's log of its file calls in
// `log`. If `log` is null, the DLL must have refused the faults, and so
// have written no log.
result run_with_faults(const std::string &exe, const std::string &faults, std::string *log)
{
    SetEnvironmentVariableA("KIVO_FAULTS", faults.c_str());
    SetEnvironmentVariableA("KIVO_FAULT_LOG", "run.log");
    fs::remove("run.log");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto open = [&inherit](const char *name, DWORD access, DWORD disposition) {
        const HANDLE h = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw std::runtime_error(std::string("could not open ") + name);
        return h;
    };
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = open("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = open("run.out", GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = open("run.err", GENERIC_WRITE, CREATE_ALWAYS);
    std::string line = exe;
    PROCESS_INFORMATION process;
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &process);
    for (const HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        CloseHandle(h);
    SetEnvironmentVariableA("KIVO_FAULTS", nullptr);
    SetEnvironmentVariableA("KIVO_FAULT_LOG", nullptr);
    if (!started)
        throw std::runtime_error("could not start " + exe);
    const auto give_up = [&process](const std::string &why) {
        TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        throw std::runtime_error(why);
    };
    const std::string dll = fs::absolute(FAULT_HOOK).string();
    void *name = VirtualAllocEx(process.hProcess, nullptr, dll.size() + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (name == nullptr || !WriteProcessMemory(process.hProcess, name, dll.c_str(), dll.size() + 1, nullptr))
        give_up("could not write the DLL's name into " + exe);
    // kernel32 lies at the same address in every process.
    const auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
    const HANDLE loader = CreateRemoteThread(process.hProcess, nullptr, 0, load, name, 0, nullptr);
    if (loader == nullptr)
        give_up("could not start a thread in " + exe);
    DWORD loaded = 0;
    const bool waited = WaitForSingleObject(loader, 30000) == WAIT_OBJECT_0 && GetExitCodeThread(loader, &loaded);
    CloseHandle(loader);
    if (!waited || loaded == 0)
        give_up("fault_hook.dll did not load into " + exe);
    ResumeThread(process.hThread);
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
        give_up(exe + " did not end within 30 s");
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A program that ran ends with the DLL's log written, even if it made
    // no call.
    if (log != nullptr)
        *log = read_file("run.log");
    else if (fs::exists("run.log"))
        throw std::runtime_error("fault_hook.dll wrote a log of a run whose faults it refused");
    return {static_cast<int>(status), read_file("run.out"), read_file("run.err")};
}

// The program's file calls failed in turn through fault_hook.dll, with the
// errors that Windows gives: one call at a time, then each write or close
// of the output with each later call. The tables below say how each run
// must end.

// The faults, as fault_hook.dll takes them: Ecode fails the call with
// Windows error `code`, which GetLastError then gives: 2 file not found,
// 3 path not found, 5 access denied, 21 device not ready, 32 sharing
// violation, 112 disk full. H moves half the bytes asked for, Z none.

// The faults that each function can meet.
const std::map<std::string, std::vector<std::string>> faults_of = {
    {"CreateFileW", {"E2", "E3", "E5", "E21", "E32", "E112"}},
    {"SetFilePointer", {"E5", "E21"}},
    {"ReadFile", {"E5", "E21", "H", "Z"}},
    {"WriteFile", {"E5", "E21", "E112", "H", "Z"}},
    {"CloseHandle", {"E21", "E112"}},
    {"DeleteFileA", {"E5", "E32"}},
    {"DeleteFileW", {"E5", "E32"}},
};

// What must be left of the output, which an earlier copy held as the run
// began.
enum class left { block, earlier_copy, nothing, anything };

// A run with faults, and what the DLL logged of its calls: each call's
// function, its file (1 for kivo.exe, 2 for the output, 0 for a delete),
// whether it returned success, and the fault that it met.
struct fault_run {
    std::vector<std::string> faults; // such as 5:E112
    result r{};
    bool output_left = false;
    std::string output{};
    struct call {
        std::string function;
        int file;
        bool returned;
        std::string fault;
    };
    std::vector<call> calls{};
};

class WindowsFaults : public EachProgram {
protected:
    // The file calls of a complete run, in order, and how a run must end if
    // its first fault fails that call: with this message and 255 (or, with
    // no message, complete), and this much left of the output. A read that
    // moves half the block is not a failure: the C runtime reads the rest.
    // kivo.exe is closed once the copy is made or given up, so a fault there
    // changes nothing.
    struct step {
        const char *function;
        int file;
        std::string msg;
        left output;
    };
    const std::vector<step> steps = {
        {"CreateFileW", 1, p.openmsg, left::earlier_copy},
        {"SetFilePointer", 1, p.readmsg, left::earlier_copy},
        {"ReadFile", 1, p.readmsg, left::earlier_copy},
        {"CreateFileW", 2, p.createmsg, left::earlier_copy},
        {"WriteFile", 2, p.writemsg, left::nothing},
        {"CloseHandle", 2, p.writemsg, left::nothing},
        {"CloseHandle", 1, "", left::block},
    };

    // Runs each of `runs` with the earlier copy in place, and fills in what
    // each left.
    void run_all(std::vector<fault_run> &runs) const
    {
        const std::string exe = copy_program(p.name);
        for (fault_run &run : runs) {
            write_file(p.output, "earlier copy");
            std::string faults, log;
            for (const std::string &f : run.faults)
                faults += f + " ";
            run.r = run_with_faults(exe, faults, &log);
            run.output_left = fs::exists(p.output);
            run.output = run.output_left ? read_file(p.output) : "";
            fs::remove(p.output);
            run.calls = parse_log(log);
        }
    }

    // Returns the calls of a log, which must be whole: a line of each call,
    // numbered from 1, in order.
    static std::vector<fault_run::call> parse_log(const std::string &log)
    {
        std::vector<fault_run::call> calls;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::size_t number = 0;
            std::string function, returned, fault, more;
            int file = -1;
            if (!(fields >> number >> function >> file >> returned >> fault) || fields >> more ||
                number != calls.size() + 1 || (returned != "1" && returned != "0"))
                throw std::runtime_error("fault_hook.dll's log has a line that is not call " +
                                         std::to_string(calls.size() + 1) + ": " + line + "\n" + log);
            calls.push_back({function, file, returned == "1", fault});
        }
        return calls;
    }

    // Runs the program once with no fault, and expects its calls to be the
    // steps above. Then runs it with each fault at each of those calls.
    std::vector<fault_run> singles() const
    {
        std::vector<fault_run> clean(1);
        run_all(clean);
        std::vector<std::string> made, expected;
        for (const auto &c : clean[0].calls)
            made.push_back(c.function + " " + std::to_string(c.file));
        for (const step &s : steps)
            expected.push_back(s.function + std::string(" ") + std::to_string(s.file));
        EXPECT_EQ(made, expected) << "the calls of a complete run";
        EXPECT_EQ(wrong_with(clean[0]), "");
        std::vector<fault_run> runs;
        for (std::size_t n = 0; n < steps.size(); ++n)
            for (const std::string &f : faults_of.at(steps[n].function))
                runs.push_back({{std::to_string(n + 1) + ":" + f}});
        run_all(runs);
        return runs;
    }

    // Returns what is wrong with how `run` ended, or nothing: by the step
    // that its first fault failed, unless a later fault changed the ending.
    std::string wrong_with(const fault_run &run) const
    {
        int status = p.status_complete;
        std::string msg;
        left output = left::block;
        if (!run.faults.empty()) {
            const step &first = steps.at(std::stoul(run.faults[0]) - 1);
            const bool short_read = std::string(first.function) == "ReadFile" &&
                                    run.faults[0].substr(run.faults[0].find(':') + 1) == "H";
            if (!first.msg.empty() && !short_read) {
                status = p.status_failed;
                msg = first.msg;
                output = first.output;
            }
        }
        std::ostringstream wrong;
        // Each fault must have met the call that it names; if not, the DLL
        // did not fail that call, and the run shows nothing of it.
        for (const std::string &f : run.faults) {
            const std::size_t colon = f.find(':'), n = std::stoul(f.substr(0, colon));
            if (n > run.calls.size() || run.calls[n - 1].fault != f.substr(colon + 1))
                wrong << "the fault " << f << " did not meet call " << n << ". ";
        }
        // A delete that fails leaves the cut copy.
        for (const auto &c : run.calls)
            if (c.function.rfind("DeleteFile", 0) == 0 && c.fault != "-")
                output = left::anything;

        const std::string want_out = status == p.status_complete ? as_printed(p.complete) : "";
        const std::string want_err = status == p.status_complete ? "" : as_printed(msg);
        if (run.r.status != status || run.r.out != want_out || run.r.err != want_err)
            wrong << "status " << run.r.status << ", printed \"" << run.r.out << "\" and \"" << run.r.err
                  << "\", where " << status << ", \"" << want_out << "\" and \"" << want_err << "\" were due. ";
        if (output == left::block && !(run.output_left && run.output == block()))
            wrong << "no whole copy: " << run.output.size() << " bytes. ";
        if (output == left::earlier_copy && run.output != "earlier copy")
            wrong << "the earlier copy is not as it was: " << run.output.size() << " bytes. ";
        if (output == left::nothing && run.output_left)
            wrong << "a copy of " << run.output.size() << " bytes is left. ";
        return wrong.str();
    }

    // Expects each run to end right, and says how many did.
    void expect_right(const std::vector<fault_run> &runs, const char *what) const
    {
        unsigned bad = 0;
        for (const fault_run &run : runs) {
            std::string faults, calls;
            for (const std::string &f : run.faults)
                faults += f + " ";
            for (const auto &c : run.calls)
                calls += c.function + " " + std::to_string(c.file) + " " + (c.returned ? "1 " : "0 ") + c.fault + "\n";
            const std::string wrong = wrong_with(run);
            EXPECT_EQ(wrong, "") << "faults " << faults << "\n" << calls;
            bad += !wrong.empty();
        }
        std::cout << p.name << ", " << what << ": " << runs.size() << " runs, " << bad << " bad\n";
    }
};

TEST_P(WindowsFaults, EndRightWhicheverCallFails)
{
    write_file("kivo.exe", source(p.offset + p.length));
    expect_right(singles(), "one fault");
}

// The second fault comes at each call after a write or close of the output
// that failed, with each fault that the later call can meet.
TEST_P(WindowsFaults, EndRightWhicheverWriteOrCloseAndLaterCallFail)
{
    write_file("kivo.exe", source(p.offset + p.length));
    std::vector<fault_run> pairs;
    for (const fault_run &single : singles()) {
        const std::size_t at = std::stoul(single.faults[0]);
        const std::string function = steps[at - 1].function;
        if (steps[at - 1].file != 2 || (function != "WriteFile" && function != "CloseHandle"))
            continue;
        // The pairs come from the calls that this run logged after its
        // fault: the cut copy's removal, and kivo.exe's close at the end.
        bool removed = false;
        std::string last;
        for (std::size_t n = at; n < single.calls.size(); ++n) {
            removed |= single.calls[n].function.rfind("DeleteFile", 0) == 0;
            last = single.calls[n].function + " " + std::to_string(single.calls[n].file);
        }
        EXPECT_TRUE(removed) << single.faults[0] << " logged no removal";
        EXPECT_EQ(last, "CloseHandle 1") << single.faults[0] << " logged no close of kivo.exe at the end";
        for (std::size_t n = at; n < single.calls.size(); ++n)
            for (const std::string &second : faults_of.at(single.calls[n].function))
                pairs.push_back({{single.faults[0], std::to_string(n + 1) + ":" + second}});
    }
    ASSERT_FALSE(pairs.empty());
    run_all(pairs);
    expect_right(pairs, "two faults");
}

INSTANTIATE_TEST_SUITE_P(, WindowsFaults, testing::ValuesIn(programs), program_name);

// A KIVO_FAULTS that fault_hook.dll does not understand would run the
// program with other faults than the case meant, or none. So the DLL ends
// the program before it runs, with a status that says why, and names the
// word on its standard error.
TEST_F(CaseFolder, FaultHookRefusesAFaultThatItDoesNotUnderstand)
{
    const program &p = programs[0];
    write_file("kivo.exe", pattern(p.offset + p.length));
    const std::string exe = copy_program(p.name);
    const struct {
        const char *faults;
        int status;
        std::string why;
    } refused[] = {
        {"1:H 2:H 3:H 4:H 5:H", 247, "'5:H' is a fault past the four that fault_hook.dll takes"},
        {"0:E5", 246, "'0:E5' names a number out of range"},
        {"65:E5", 246, "'65:E5' names a number out of range"},
        {"4294967297:E5", 246, "'4294967297:E5' names a number out of range"},
        {"1:E0", 246, "'1:E0' names a number out of range"},
        {"1:E65536", 246, "'1:E65536' names a number out of range"},
        {":E5", 245, "':E5' has a character where a digit must be"},
        {"1E5", 245, "'1E5' has a character where a digit must be"},
        {"x1:E5", 245, "'x1:E5' has a character where a digit must be"},
        {"1:E", 245, "'1:E' has a character where a digit must be"},
        {"1:Ex", 245, "'1:Ex' has a character where a digit must be"},
        {"1", 245, "'1' has a character where a digit must be"},
        {"1:", 244, "'1:' names no kind of fault (E, H or Z)"},
        {"1:Q", 244, "'1:Q' names no kind of fault (E, H or Z)"},
        {"1:h", 244, "'1:h' names no kind of fault (E, H or Z)"},
        {"1:X38", 244, "'1:X38' names no kind of fault (E, H or Z)"},
        {"1:E5x", 243, "'1:E5x' has text past the fault's end"},
        {"1:H5", 243, "'1:H5' has text past the fault's end"},
        {"1:Z++", 243, "'1:Z++' has text past the fault's end"},
        {"2:H 1:Q", 244, "'1:Q' names no kind of fault (E, H or Z)"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.faults);
        const result r = run_with_faults(exe, c.faults, nullptr);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "fault_hook: " + c.why + "\r\n");
        EXPECT_FALSE(fs::exists(p.output));
    }
}

} // namespace
} // namespace suite
