#ifndef TESTS_PROGRAMS_H
#define TESTS_PROGRAMS_H

// The programs as the suite knows them, from the contract that the build
// writes (CONTRACT, see cmake/contract.cmake), and the fixture that runs
// each of them: what the cases of every machine share. Each machine's
// folder has a machine.h that says how that machine runs a program; the
// build puts that folder on the include path.

#include "case_folder.h"
#include "contract.h"
#include "machine.h"

#include <algorithm>
#include <set>
#include <strings.h>

namespace suite {

inline const std::vector<program> programs = read_contract(CONTRACT);

/// Returns the farthest end of any program's block: a kivo.exe this long
/// is long enough for every program.
inline std::size_t farthest_block_end()
{
    std::size_t end = 0;
    for (const program &p : programs)
        end = std::max(end, p.offset + p.length);
    return end;
}

/// Names each case in the test list by its program, not by its bytes.
inline void PrintTo(const program &p, std::ostream *os)
{
    *os << p.name;
}

inline std::string program_name(const testing::TestParamInfo<program> &info)
{
    return info.param.name;
}

/// The folder of the built programs. It is taken at start-up, while the
/// current directory is still the one that the tests start in.
inline const fs::path programs_dir = fs::absolute(TOOLS_DIR);

/// Returns `msg` as a text stream writes it to a file or the console: with
/// each line feed turned into the machine's line end.
inline std::string as_printed(std::string msg)
{
    for (std::size_t at = 0; (at = msg.find('\n', at)) != std::string::npos; at += line_end.size())
        msg.replace(at, 1, line_end);
    return msg;
}

/// Returns the name that a new output gets: as spelled, where names keep
/// their case, and in upper case on DOS.
inline const std::string &new_output_name(const program &p)
{
    return upper_case_names ? p.upper : p.output;
}

/// Copies a program into the current directory, beside kivo.exe, and
/// returns its file name. A case may then run it as another user, who may
/// not be able to read the build tree.
inline std::string copy_program(const std::string &name)
{
    const std::string exe = program_file(name);
    fs::copy_file(programs_dir / exe, exe, fs::copy_options::skip_existing);
    return exe;
}

inline result run(const std::string &name, const std::string &args = "", const std::string &as = "")
{
    return run_program(copy_program(name), args, as);
}

/// Compares two blocks. They are thousands of bytes long, so a failure
/// says where they differ rather than printing them.
inline testing::AssertionResult same_bytes(const std::string &got, const std::string &want)
{
    if (got == want)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were expected, first difference at byte " << at;
}

/// Returns the entries of the current directory that DOS would take for
/// `name`: every spelling of it, in any case.
inline std::set<std::string> spellings(const std::string &name)
{
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator("."))
        if (strcasecmp(entry.path().filename().string().c_str(), name.c_str()) == 0)
            found.insert(entry.path().filename().string());
    return found;
}

/// Returns the commands that a POSIX shell runs before a program to cut
/// its writes short: a limit on the size of the files it writes of half
/// its block or less, in the shell's 512-byte blocks, which still leaves
/// room for a message that goes to a file. SIGXFSZ is ignored, so that the
/// write fails rather than the program being killed.
inline std::string file_size_limit(const program &p)
{
    return "ulimit -f " + std::to_string(std::max<std::size_t>(1, p.length / 1024)) + " && trap '' XFSZ && ";
}

/// Returns the batch example, tools/extract.bat, made for program `p`. The
/// example is written for kivosnd, and tells a user to put another
/// program's name and output in place of kivosnd and SOUNDS.KVO.
inline std::string example_batch_for(const program &p, std::string batch)
{
    for (const auto &[from, to] : {std::pair<std::string, std::string>{"kivosnd", p.name}, {"SOUNDS.KVO", p.upper}})
        for (std::size_t at = 0; (at = batch.find(from, at)) != std::string::npos; at += to.size())
            batch.replace(at, from.size(), to);
    return batch;
}

/// What a batch file says of a run, each with its line feed: its first
/// `echo`, which the example gives after a complete run, and its last,
/// after a failure. Throws if it has fewer than two.
struct verdicts {
    std::string complete, failed;
};

inline verdicts batch_verdicts(const std::string &batch)
{
    std::vector<std::string> said;
    for (std::size_t at = 0, end; at < batch.size(); at = end + 1) {
        end = std::min(batch.find('\n', at), batch.size());
        std::string line = batch.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (strncasecmp(line.c_str(), "echo ", 5) == 0)
            said.push_back(line.substr(5) + "\n");
    }
    if (said.size() < 2)
        throw std::runtime_error("the batch file says nothing after a run");
    return {said.front(), said.back()};
}

/// A case that runs once for each program, in a case folder of its own.
class EachProgram : public CaseFolder, public testing::WithParamInterface<program> {
protected:
    const program &p = GetParam();

    /// A kivo.exe of `size` bytes.
    std::string source(std::size_t size) const { return pattern(size); }
    /// The program's block, as it lies in such a kivo.exe.
    std::string block() const { return pattern(p.offset + p.length).substr(p.offset); }

    void expect_done(const result &r) const
    {
        EXPECT_EQ(r.status, p.status_complete);
        EXPECT_EQ(r.out, as_printed(p.complete)) << differ(p, r.out, p.complete);
        EXPECT_EQ(r.err, "");
    }

    void expect_failed(const result &r, const std::string &msg) const
    {
        EXPECT_EQ(r.status, p.status_failed);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, as_printed(msg)) << differ(p, r.err, msg);
    }

    /// Runs the program in a new folder `folder` of the case's folder, with
    /// a kivo.exe there, and expects a complete run.
    void expect_done_in(const fs::path &folder)
    {
        SCOPED_TRACE(folder.u8string());
        fs::create_directory(folder);
        fs::current_path(folder);
        write_file("kivo.exe", source(p.offset + p.length));
        expect_done(run(p.name));
        EXPECT_TRUE(same_bytes(read_file(new_output_name(p)), block()));
        fs::current_path(dir_);
    }
};

} // namespace suite

#endif
