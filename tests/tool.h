#ifndef TESTS_TOOL_H
#define TESTS_TOOL_H

// The programs as the suite knows them, and the fixture of the cases that
// run one of them: what every machine's cases share.

#include "machine.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>
#include <strings.h>

namespace suite {

/// A program, as tools/tools.tsv gives it, and what it prints.
struct tool {
    std::string program;
    std::string outname;
    std::size_t offset;
    std::size_t length;
    std::string upper; // the output name as DOS media spell it
    std::string createmsg;
    std::string writemsg;
    std::string writtenmsg;
};

inline std::vector<tool> table()
{
    struct row {
        const char *program, *outname;
        std::size_t offset, length;
    };
    const row rows[] = {
#include "tool_table.h"
    };
    std::vector<tool> read;
    for (const row &r : rows) {
        std::string upper = r.outname;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        read.push_back({r.program, r.outname, r.offset, r.length, upper, "Couldn't create " + upper + "\n",
                        "Couldn't write " + upper + "\n", upper + " written...\n"});
    }
    return read;
}

inline const std::vector<tool> tools = table();

/// The most of kivo.exe that any of the programs reads.
inline std::size_t reach()
{
    std::size_t most = 0;
    for (const tool &t : tools)
        most = std::max(most, t.offset + t.length);
    return most;
}

/// Names the case in test listings by its program rather than its bytes.
inline void PrintTo(const tool &t, std::ostream *os)
{
    *os << t.program;
}

inline std::string tool_name(const testing::TestParamInfo<tool> &info)
{
    return info.param.program;
}

inline const char openmsg[] = "Couldn't open KIVO.EXE.\n";
inline const char readmsg[] = "Couldn't read KIVO.EXE.\n";
inline const char allocmsg[] = "Couldn't allocate memory\n";
inline const char donemsg[] = "Done.\n";

/// Taken while the current directory is still the one the tests start in.
inline const fs::path tools_dir = fs::absolute(TOOLS_DIR);

/// Messages go out on text streams, so they reach a file or the console
/// with the platform's line end.
inline std::string text(std::string msg)
{
    for (std::size_t at = 0; (at = msg.find('\n', at)) != std::string::npos; at += line_end.size())
        msg.replace(at, 1, line_end);
    return msg;
}

/// A new output takes the name as spelled, where names keep their case.
inline const std::string &new_name(const tool &t)
{
    return upper_case_names ? t.upper : t.outname;
}

/// The program is copied beside kivo.exe first, so that a case may run it
/// as another user who cannot read the build tree.
inline std::string install(const std::string &program)
{
    const std::string exe = program_file(program);
    fs::copy_file(tools_dir / exe, exe, fs::copy_options::skip_existing);
    return exe;
}

inline result run(const std::string &program, const std::string &args = "", const std::string &as = "")
{
    return run_program(install(program), args, as);
}

/// Blocks differ in thousands of bytes; say where, rather than print them.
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

/// The entries of the current directory that DOS would take for `name`.
inline std::set<std::string> spellings(const std::string &name)
{
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator("."))
        if (strcasecmp(entry.path().filename().string().c_str(), name.c_str()) == 0)
            found.insert(entry.path().filename().string());
    return found;
}

/// A case for each program, in a folder of its own.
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

/// A case for both programs at once.
class Tools : public Workdir {};

} // namespace suite

#endif
