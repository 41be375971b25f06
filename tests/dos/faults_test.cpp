// The programs' DOS calls, failed in every way that DOS fails them: one at
// a time, then in pairs, through DOSRUN, on every DOS machine.
//
// DOS fails a call as a disk does, full, write-protected or failing: with
// an error, with a read or write that moves fewer bytes than asked, or by a
// critical error, which the program's handler answers. DOSRUN fails each
// call of a run that touches a file in turn, with each fault that the call
// can meet, and then each pair of such calls. It logs every such call, and
// the program's handles that are still open as it ends. The tables below
// say how each run must end.

#include "batch_runs.h"
#include "dos.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace suite {
namespace {

// DOSRUN's faults, each one word (see tests/dos/dosrun.cpp):
//   Ecc  DOS error cc, in hex
//   H    a read or write that moves half the bytes asked for
//   Z    a read or write that moves none
//   Xaa  a critical error; aa, in hex, holds the bits of AH that say which
//        answers DOS allows: 08 Fail, 10 Retry, 20 Ignore
// A + after a fault fails every later call of the same service on the
// same handle too, as a disk that is gone does. The option /2 makes DOS
// say that it is DOS 2, which has no Fail.

// The faults that each service can meet.
const std::map<dos_service, std::vector<std::string>> errors_of = {
    {dos_service::open_file, {"E02", "E04", "E05"}},    // file not found, too many open files, access denied
    {dos_service::create_file, {"E03", "E04", "E05"}},  // path not found, too many open files, access denied
    {dos_service::seek_file, {"E01", "E06"}},           // invalid function, invalid handle
    {dos_service::read_file, {"E05", "E06", "H", "Z"}}, // access denied, invalid handle, short counts
    {dos_service::write_file, {"E05", "E06", "H", "Z"}},
    {dos_service::close_file, {"E06", "E06+"}}, // invalid handle, once and for good
    {dos_service::delete_file, {"E02", "E05"}}, // file not found, access denied
};

// How the program's critical-error handler must answer each critical
// error: Fail where DOS allows it, else Ignore where DOS allows that, else
// Abort. DOS 2 has no Fail and allows every other answer, so there the
// handler answers Ignore. After an Ignore the layer fails the call itself.
// After an Abort, DOS ends the program with status 0.
enum class answer { ignore = 0, abort = 2, fail = 3 };
struct critical_error {
    const char *fault;
    answer on_dos3, on_dos2;
};
const critical_error critical_errors[] = {
    {"X38", answer::fail, answer::ignore},   // Fail, Retry and Ignore allowed
    {"X30", answer::ignore, answer::ignore}, // Retry and Ignore
    {"X18", answer::fail, answer::ignore},   // Fail and Retry
    {"X10", answer::abort, answer::ignore},  // Retry alone
    {"X00", answer::abort, answer::ignore},  // nothing said, as DOS 2 says: run with /2
};

// What must be left of the output after a run, which began with an
// earlier copy of it in place.
enum class left {
    block,            // the output, whole
    earlier_copy,     // the earlier copy, untouched
    nothing,          // no output at all
    nothing_or_empty, // no output, or an empty one
    anything,         // not checked
};

// One of a run's calls that touch a file, as DOSRUN logs it.
struct dos_call {
    dos_service service;
    unsigned handle, ax;
    bool carry;
    std::string fault; // as DOSRUN was given it, or -
    int answer;        // the handler's, after a critical error
};

// A handle that was still open as the program ended, and the bytes that
// its file held then.
struct open_handle {
    unsigned handle, bytes;
};

// A run with faults, and what DOSRUN logged of it.
struct fault_run {
    std::vector<std::string> faults; // such as /F5:H
    batch_run run{};
    std::vector<dos_call> calls{};
    std::vector<open_handle> open_at_end{};
    unsigned source = ~0u, output = ~0u; // the handles of kivo.exe and the output
};

bool on_dos2(const std::vector<std::string> &faults)
{
    return std::any_of(faults.begin(), faults.end(),
                       [](const std::string &f) { return f.find("X00") != std::string::npos; });
}

class DosFaults : public EachProgram {
protected:
    // The calls of a complete run that touch a file, in order, and how a
    // run must end if its first fault fails that call: with this message
    // and status 255 (or, with no message, complete), and this much left of
    // the output. The source is closed once the copy is made or given up,
    // so a fault there changes nothing.
    struct step {
        dos_service service;
        bool on_output; // the call is on the output, not on kivo.exe
        std::string msg;
        left output;
    };
    const std::vector<step> steps = {
        {dos_service::open_file, false, p.openmsg, left::earlier_copy},
        {dos_service::seek_file, false, p.readmsg, left::earlier_copy},
        {dos_service::read_file, false, p.readmsg, left::earlier_copy},
        {dos_service::create_file, true, p.createmsg, left::earlier_copy},
        {dos_service::write_file, true, p.writemsg, left::nothing},
        {dos_service::close_file, true, p.writemsg, left::nothing},
        {dos_service::close_file, false, "", left::block},
    };

    // Runs each of `runs` in turn in one machine, and reads DOSRUN's log of each.
    void run_all(std::vector<fault_run> &runs)
    {
        std::vector<batch_run> batch;
        for (const fault_run &run : runs) {
            batch.push_back({run.faults});
            if (on_dos2(run.faults))
                batch.back().options.insert(batch.back().options.begin(), "/2");
            batch.back().logged = true;
        }
        run_batch(p, batch);
        for (std::size_t n = 0; n < runs.size(); ++n) {
            fault_run &run = runs[n];
            run.run = batch[n];
            std::istringstream log(run.run.log);
            for (std::string line; std::getline(log, line);) {
                std::istringstream fields(line);
                std::string service, handle, ax, carry, fault, more;
                if (!(fields >> service >> handle >> ax >> carry >> fault) || fields >> more ||
                    (carry != "0" && carry != "1"))
                    throw std::runtime_error("DOSRUN's log of run " + std::to_string(n) + " has a line that is "
                                             "not a call: " + line + "\n" + run.run.log);
                dos_call c{static_cast<dos_service>(std::stoul(service, nullptr, 16)),
                           static_cast<unsigned>(std::stoul(handle, nullptr, 16)),
                           static_cast<unsigned>(std::stoul(ax, nullptr, 16)), carry == "1", fault, -1};
                if (const std::size_t equals = fault.find('='); equals != std::string::npos) {
                    c.answer = std::stoi(fault.substr(equals + 1));
                    c.fault.erase(equals);
                }
                if (c.service == dos_service::end_program) {
                    run.open_at_end.push_back({c.handle, c.carry ? ~0u : c.ax});
                    continue;
                }
                if (c.service == dos_service::open_file && run.source == ~0u && !c.carry)
                    run.source = c.ax;
                if (c.service == dos_service::create_file && !c.carry)
                    run.output = c.ax;
                run.calls.push_back(c);
            }
        }
    }

    // Runs the program once with no fault, and expects its calls to be the
    // steps above. Then runs it with each fault at each of those calls.
    std::vector<fault_run> singles()
    {
        std::vector<fault_run> clean(1);
        run_all(clean);
        const fault_run &complete = clean[0];
        EXPECT_EQ(complete.calls.size(), steps.size()) << complete.run.log;
        for (std::size_t n = 0; n < std::min(complete.calls.size(), steps.size()); ++n) {
            const dos_call &c = complete.calls[n];
            EXPECT_EQ(c.service, steps[n].service) << "call " << n + 1 << " of\n" << complete.run.log;
            if (c.service != dos_service::open_file && c.service != dos_service::create_file) {
                EXPECT_EQ(c.handle, steps[n].on_output ? complete.output : complete.source)
                    << "call " << n + 1 << " of\n" << complete.run.log;
            }
        }
        expect_right(complete);
        std::vector<fault_run> runs;
        for (std::size_t n = 0; n < steps.size(); ++n)
            for (const std::string &f : faults_of(steps[n].service))
                runs.push_back({{"/F" + std::to_string(n + 1) + ":" + f}});
        run_all(runs);
        return runs;
    }

    static std::vector<std::string> faults_of(dos_service service)
    {
        std::vector<std::string> faults = errors_of.at(service);
        for (const critical_error &e : critical_errors)
            faults.push_back(e.fault);
        return faults;
    }

    static answer answer_to(const std::string &fault, bool dos2)
    {
        for (const critical_error &e : critical_errors)
            if (fault == e.fault)
                return dos2 ? e.on_dos2 : e.on_dos3;
        throw std::runtime_error("no critical error " + fault);
    }

    // Expects `run` to end as the tables say: by the step that its first
    // fault failed, unless a later fault changed the ending.
    void expect_right(const fault_run &run) const
    {
        std::string faults;
        for (const std::string &f : run.faults)
            faults += f + " ";
        SCOPED_TRACE(faults + "\n" + run.run.log);
        const bool dos2 = on_dos2(run.faults);

        // A run with no fault completes. Otherwise its first fault decides:
        // /Fn fails the nth call, which the nth step names.
        int status = p.status_complete;
        std::string msg;
        left output = left::block;
        if (!run.faults.empty()) {
            const step &first = steps.at(std::stoul(run.faults[0].substr(2)) - 1);
            status = first.msg.empty() ? p.status_complete : p.status_failed;
            msg = first.msg;
            output = first.output;
        }

        // Each fault must have met the call that it names; if not, DOSRUN
        // did not fail that call, and the run shows nothing of it.
        for (const std::string &f : run.faults) {
            const std::size_t n = std::stoul(f.substr(2));
            EXPECT_TRUE(n <= run.calls.size() && run.calls[n - 1].fault == f.substr(f.find(':') + 1))
                << "the fault " << f << " did not meet call " << n;
        }

        // What the faults that the run met change of that.
        bool closed_for_good = false, kept = false;
        for (const dos_call &c : run.calls) {
            if (c.fault == "-")
                continue;
            const bool critical = c.fault[0] == 'X';
            if (critical) {
                EXPECT_EQ(c.answer, static_cast<int>(answer_to(c.fault, dos2))) << "the handler's answer to " << c.fault;
            }
            if (critical && answer_to(c.fault, dos2) == answer::abort) {
                // DOS ends the program where it is, with status 0.
                status = 0;
                break;
            }
            // After an Ignore, DOS made the output all the same, and the
            // layer removed it: the earlier copy has gone with it.
            if (c.service == dos_service::create_file && critical && answer_to(c.fault, dos2) == answer::ignore)
                output = left::nothing;
            // A close that fails for good leaves the handle open, and DOS
            // writes its file back as the program ends. The layer cut the
            // file to nothing first, so it comes back empty.
            if (c.service == dos_service::close_file && c.handle == run.output && c.fault.back() == '+')
                closed_for_good = true;
            // A delete that fails leaves the cut copy.
            if (c.service == dos_service::delete_file)
                kept = true;
        }
        if (closed_for_good)
            output = left::nothing_or_empty;
        if (kept)
            output = left::anything;

        if (status == 0) {
            EXPECT_EQ(run.run.r.status, 0);
            return;
        }
        if (status == p.status_complete)
            expect_done(run.run.r);
        else
            expect_failed(run.run.r, msg);
        expect_left(run.run, output);

        // The output's handle is closed by the end of the run, unless every
        // close of it failed for good; then its file holds nothing.
        for (const open_handle &h : run.open_at_end) {
            if (h.handle != run.output)
                continue;
            EXPECT_TRUE(closed_for_good) << "the output's handle is still open at the end";
            EXPECT_EQ(h.bytes, 0u) << "the open output holds bytes at the end";
        }
    }

    void expect_left(const batch_run &run, left output) const
    {
        switch (output) {
        case left::block:
            EXPECT_TRUE(run.output_left);
            EXPECT_TRUE(same_bytes(run.output, block()));
            break;
        case left::earlier_copy:
            EXPECT_TRUE(run.output_left);
            EXPECT_EQ(run.output, "earlier copy");
            break;
        case left::nothing:
            EXPECT_FALSE(run.output_left) << run.output.size() << " bytes left";
            break;
        case left::nothing_or_empty:
            EXPECT_EQ(run.output, "") << run.output.size() << " bytes left";
            break;
        case left::anything:
            break;
        }
    }
};

TEST_P(DosFaults, EndRightWhicheverCallFails)
{
    write_file("KIVO.EXE", source(p.offset + p.length));
    for (const fault_run &run : singles())
        expect_right(run);
}

// The second fault comes at each call after the first. In DOSBox, which
// runs a program in milliseconds, it is each fault that the call can meet.
// On a DOS kernel, in QEMU, it is the service's first error, and at a close
// a critical error too, which is where a cut copy could come back.
TEST_P(DosFaults, EndRightWhicheverTwoCallsFail)
{
    write_file("KIVO.EXE", source(p.offset + p.length));
    std::vector<fault_run> pairs;
    for (const fault_run &single : singles()) {
        const std::string &first = single.faults[0];
        const std::size_t at = std::stoul(first.substr(2));
        if (single.run.r.status == 0)
            continue;
        // The pairs come from the calls that this run logged after its
        // fault. After a failed write or close of the output, they are the
        // cut copy's removal, and kivo.exe's close at the end.
        const step &failed = steps.at(at - 1);
        if (failed.on_output && failed.service != dos_service::create_file) {
            bool removed = false;
            for (std::size_t n = at; n < single.calls.size(); ++n)
                removed |= single.calls[n].service == dos_service::delete_file;
            EXPECT_TRUE(removed) << first << " logged no removal";
            EXPECT_TRUE(single.calls.back().service == dos_service::close_file &&
                        single.calls.back().handle == single.source)
                << first << " logged no close of kivo.exe at the end";
        }
        for (std::size_t n = at; n < single.calls.size(); ++n) {
            const dos_service service = single.calls[n].service;
            std::vector<std::string> seconds = {errors_of.at(service)[0]};
            if (every_pair)
                seconds = faults_of(service);
            else if (service == dos_service::close_file)
                seconds.push_back(on_dos2(single.faults) ? "X00" : "X38");
            for (const std::string &second : seconds)
                pairs.push_back({{first, "/F" + std::to_string(n + 1) + ":" + second}});
        }
    }
    ASSERT_FALSE(pairs.empty());
    run_all(pairs);
    for (const fault_run &run : pairs)
        expect_right(run);
}

INSTANTIATE_TEST_SUITE_P(, DosFaults, testing::ValuesIn(programs), program_name);

} // namespace
} // namespace suite
