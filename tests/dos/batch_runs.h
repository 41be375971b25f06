#ifndef TESTS_DOS_BATCH_RUNS_H
#define TESTS_DOS_BATCH_RUNS_H

// Many runs of one program in one machine, one after another, each through
// DOSRUN: what the fault cases and the memory cases are made of. And what
// the memory cases expect of runs in blocks of one size after another.

#include "programs.h"

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace suite {

/// One run of a batch: how DOSRUN runs the program, and what the run left.
struct batch_run {
    /// DOSRUN's options, each a word, such as /F5:H (see tests/dos/dosrun.cpp).
    std::vector<std::string> options;
    /// If not 0, all the memory left for the program, in 16-byte paragraphs.
    unsigned paragraphs = 0;
    /// Whether DOSRUN logs the program's calls (/L) into `log`.
    bool logged = false;

    result r{};
    /// Whether the output was there after the run, and what it held then.
    bool output_left = false;
    std::string output{};
    std::string log{};
};

/// Runs each of `runs` in turn in one machine, with "earlier copy" in
/// place as the program's output as each begins, and fills in what each
/// left. Throws if a run did not end, and says why.
inline void run_batch(const program &p, std::vector<batch_run> &runs)
{
    const std::string exe = copy_program(p.name), out = p.upper;
    // A folder for each kind of file that a run leaves. Each file in it is
    // named by the run's number. A floppy holds some 2,800 files, so there
    // are as few kinds as can be.
    const char *const folders[] = {"STDOUT", "STDERR", "STATUS", "LOG", "OUTPUT"};
    for (const char *folder : folders) {
        fs::remove_all(folder);
        fs::create_directory(folder);
    }
    write_file("EARLIER", "earlier copy");
    write_file("LEFT.TXT", "");
    // The runs go into batch files of a few dozen runs each, which RUN.BAT
    // calls in turn. DOS reads a batch file anew for each of its lines, so
    // one long batch file would take longer for each line than the last.
    std::vector<std::string> lines, part;
    const auto end_part = [&lines, &part] {
        const std::string name = "PART" + std::to_string(lines.size() + 1) + ".BAT";
        std::string text = "@ECHO OFF\r\n";
        for (const std::string &line : part)
            text += line + "\r\n";
        write_file(name, text);
        lines.push_back("CALL " + name);
        part.clear();
    };
    for (std::size_t n = 0; n < runs.size(); ++n) {
        if (n % 40 == 0 && n != 0)
            end_part();
        const std::string file = std::to_string(n) + ".TXT";
        std::string options;
        for (const std::string &option : runs[n].options)
            options += option + " ";
        if (runs[n].logged)
            options += "/LLOG\\" + file + " ";
        part.push_back("COPY EARLIER " + out + " > NUL");
        part.push_back("DOSRUN.COM " + options + "STDERR\\" + file + " STATUS\\" + file + " " +
                        std::to_string(runs[n].paragraphs) + " " + exe + " > STDOUT\\" + file);
        // LEFT.TXT lists the runs whose output was there afterwards, even if
        // it was empty. The shell opens a line's redirection whether or not
        // its IF holds, so the line appends.
        part.push_back("IF EXIST " + out + " ECHO " + std::to_string(n) + " >> LEFT.TXT");
        part.push_back("IF EXIST " + out + " COPY " + out + " OUTPUT\\" + file + " > NUL");
        part.push_back("IF EXIST " + out + " DEL " + out);
    }
    end_part();
    dos_options long_run;
    long_run.seconds = 600;
    const result session = run_dos(lines, "", long_run);
    if (session.status < 0)
        throw std::runtime_error(session.err + "\n" + session.console);
    std::set<std::size_t> left;
    std::istringstream listed(read_file("LEFT.TXT"));
    for (std::size_t n; listed >> n;)
        left.insert(n);
    for (std::size_t n = 0; n < runs.size(); ++n) {
        batch_run &run = runs[n];
        const std::string file = std::to_string(n) + ".TXT";
        const std::string status = fs::exists("STATUS/" + file) ? read_file("STATUS/" + file) : "";
        if (status.empty() || !std::isdigit(static_cast<unsigned char>(status[0])))
            throw std::runtime_error("run " + std::to_string(n) + " of " + std::to_string(runs.size()) +
                                     " did not end: " + session.err + "\n" + session.console);
        run.r = {std::stoi(status), read_file("STDOUT/" + file), read_file("STDERR/" + file)};
        run.output_left = left.count(n) != 0;
        // DOS's COPY copies no empty file, so an empty output leaves no copy.
        if (fs::exists("OUTPUT/" + file))
            run.output = read_file("OUTPUT/" + file);
        if (run.logged)
            run.log = read_file("LOG/" + file);
    }
}

/// Returns the least that a run can need, in bytes: the PSP, the program's
/// file, its buffer and the 1 KiB that the DOS layer keeps free below the
/// stack.
inline std::size_t least_need(const program &p)
{
    return 256 + fs::file_size(programs_dir / program_file(p.name)) + p.length + 1024;
}

/// What a run may need beyond that: its data, its deepest calls and the
/// copy of the environment that DOS makes for it.
inline constexpr std::size_t need_beyond = 512;

/// Runs `p` once in a block of each of `sizes` paragraphs.
inline std::vector<batch_run> run_in_blocks(const program &p, const std::vector<unsigned> &sizes)
{
    std::vector<batch_run> runs;
    for (unsigned paragraphs : sizes)
        runs.push_back({{}, paragraphs});
    run_batch(p, runs);
    return runs;
}

/// DOSRUN's status if DOS would not load the program into the block.
inline constexpr int not_loaded = 254;

/// Expects of runs in blocks of ascending sizes: each run either completes
/// or says that it cannot have the memory and leaves the output as it was;
/// every block larger than the least that a run completed in also
/// completes; and that least block holds what the run needs, and not much
/// more. Returns that least block, in paragraphs.
inline unsigned expect_least_block(const program &p, const std::vector<batch_run> &runs)
{
    const std::string block = pattern(p.offset + p.length).substr(p.offset);
    unsigned least = 0, loaded = 0;
    for (const batch_run &run : runs) {
        SCOPED_TRACE(run.paragraphs);
        if (run.r.status == not_loaded)
            continue;
        ++loaded;
        if (least != 0) {
            EXPECT_EQ(run.r.status, p.status_complete) << "a run failed in a larger block than one completed in";
        }
        if (run.r.status == p.status_complete) {
            EXPECT_EQ(run.r.out, as_printed(p.complete));
            EXPECT_EQ(run.r.err, "");
            EXPECT_TRUE(same_bytes(run.output, block));
            if (least == 0)
                least = run.paragraphs;
        } else {
            EXPECT_EQ(run.r.status, p.status_failed);
            EXPECT_EQ(run.r.out, "");
            EXPECT_EQ(run.r.err, as_printed(p.allocmsg));
            EXPECT_EQ(run.output, "earlier copy");
        }
    }
    EXPECT_GT(loaded, 0u);
    if (least == 0)
        throw std::runtime_error("no run completed");
    EXPECT_GE(least * 16, least_need(p)) << "a run completed in less than it needs";
    EXPECT_LE(least * 16, least_need(p) + need_beyond) << "a run needs more than its program, buffer and stack";
    return least;
}

/// Returns the conventional memory, in KB, that the package's README.TXT
/// says that a run of `p` needs at most.
inline unsigned page_memory_kb(const program &p)
{
    std::string page = read_file(README_TXT);
    // The page's lines break anywhere, so it is read as one line.
    std::replace(page.begin(), page.end(), '\r', ' ');
    std::replace(page.begin(), page.end(), '\n', ' ');
    page = std::regex_replace(page, std::regex(" +"), " ");
    std::string name = p.name;
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::smatch figure;
    if (!std::regex_search(page, figure,
                           std::regex("at most ([0-9]+) KB (of free conventional memory )?for " + name + "\\b")))
        throw std::runtime_error("README.TXT gives no memory that " + name + " needs");
    return static_cast<unsigned>(std::stoul(figure[1]));
}

} // namespace suite

#endif
