// The programs' DOS calls failed in every way that DOS fails them, one at
// a time and then in pairs, through DOSRUN, on every DOS machine.

#include "dos.h"
#include "tool.h"

#include <algorithm>
#include <sstream>

namespace suite {
namespace {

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
        dos_service service;
        unsigned handle, ax;
        bool carry;
        std::string fault; // as DOSRUN was given it, or -
        int answer;        // the handler's, after a critical error
    };

    // A handle that was still open as the program ended, and the bytes
    // that its file held then.
    struct open_handle {
        unsigned handle, bytes;
    };

    // A run: DOSRUN's fault options, and what the run left.
    struct fault_run {
        std::vector<std::string> faults;
        result r{};
        std::vector<dos_call> log{};
        std::vector<open_handle> open_at_end{};
        bool left = false; // the output was there after the run
        std::string output{};
    };

    // What each service can meet: its DOS errors, and for reads and
    // writes, short counts. Then critical errors, by what the handler may
    // answer: Fail, Retry and Ignore; Retry and Ignore; Fail and Retry;
    // Retry alone; and on DOS 2, which says nothing of it (run with /2).
    static std::vector<std::string> errors_of(dos_service service)
    {
        switch (service) {
        case dos_service::open_file: // file not found, too many open files, access denied
            return {"E02", "E04", "E05"};
        case dos_service::create_file: // path not found, too many open files, access denied
            return {"E03", "E04", "E05"};
        case dos_service::seek_file: // invalid function, invalid handle
            return {"E01", "E06"};
        case dos_service::read_file:
        case dos_service::write_file: // access denied, invalid handle
            return {"E05", "E06", "H", "Z"};
        case dos_service::close_file: // invalid handle, once and for good
            return {"E06", "E06+"};
        default: // delete: file not found, access denied
            return {"E02", "E05"};
        }
    }
    static std::vector<std::string> faults_of(dos_service service)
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
        dos_options long_run;
        long_run.seconds = 600;
        const result session = run_dos(lines, "", long_run);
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
                dos_call c{static_cast<dos_service>(std::stoul(service, nullptr, 16)),
                           static_cast<unsigned>(std::stoul(handle, nullptr, 16)),
                           static_cast<unsigned>(std::stoul(ax, nullptr, 16)), carry == "1", fault, -1};
                if (const std::size_t equals = fault.find('='); equals != std::string::npos) {
                    c.answer = std::stoi(fault.substr(equals + 1));
                    c.fault.erase(equals);
                }
                if (c.service == dos_service::end_program)
                    run.open_at_end.push_back({c.handle, c.carry ? ~0u : c.ax});
                else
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
            if (c.service == dos_service::create_file && !c.carry)
                created = true;
            if (c.fault == "-") {
                if (c.service == dos_service::open_file && !c.carry)
                    source = c.ax;
                continue;
            }
            if (c.service == dos_service::delete_file)
                kept = true;
            if (c.fault[0] == 'X' && answer_to(c.fault, dos2) == 2) {
                status = 0;
                break;
            }
            if (status != 1 || (c.service == dos_service::close_file && c.handle == source))
                continue;
            status = 255;
            msg = c.service == dos_service::open_file                        ? openmsg
                  : c.service == dos_service::seek_file || c.service == dos_service::read_file ? readmsg
                  : c.service == dos_service::create_file                      ? t.createmsg
                                                           : t.writemsg;
        }
        // The output's handle is closed by the end of a run that DOS did
        // not end, unless every try of its close failed, and then it was
        // cut to nothing first: DOS writes back what it holds.
        unsigned output = 0xFFFF, closes = 0, failed_closes = 0;
        for (const dos_call &c : run.log) {
            if (c.service == dos_service::create_file && !c.carry)
                output = c.ax;
            if (c.service == dos_service::close_file && c.handle == output) {
                ++closes;
                failed_closes += c.fault != "-" && c.carry;
            }
        }
        const bool never_closed = closes >= 3 && failed_closes == closes;
        for (const open_handle &h : run.open_at_end) {
            if (status != 0 && h.handle == output) {
                EXPECT_TRUE(never_closed) << "the output's handle is open at the end, after " << closes
                                          << " closes, " << failed_closes << " of them failed";
                EXPECT_EQ(h.bytes, 0u) << "the open output holds bytes at the end";
            }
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
        } else if (status == 255 && !kept && never_closed) {
            // An empty file may come back, where DOS writes the entry of
            // the open handle back at the end.
            EXPECT_EQ(run.output, "") << run.output.size() << " bytes left";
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

// The second fault comes at each call after the first: in DOSBox, which
// runs a program in milliseconds, each fault that the call can meet; on a
// DOS kernel, in QEMU, the service's first error, and at a close also a
// critical error, which is where a cut copy could come back.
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
            const dos_service service = single.log[n].service;
            std::vector<std::string> seconds = {errors_of(service)[0]};
            if (every_pair)
                seconds = faults_of(service);
            else if (service == dos_service::close_file)
                seconds.push_back(on_dos2(single.faults) ? "X00" : "X38");
            for (const std::string &second : seconds)
                pairs.push_back({{first, "/F" + std::to_string(n + 1) + ":" + second}});
        }
    }
    run_all(pairs);
    for (const fault_run &run : pairs)
        expect_right(run);
}

INSTANTIATE_TEST_SUITE_P(Both, DosFaults, testing::ValuesIn(tools), tool_name);

} // namespace
} // namespace suite
