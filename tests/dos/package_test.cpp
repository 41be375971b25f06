// The FreeDOS package as a user gets it: made by cpack (or the one that
// KIVO_FREEDOS_PACKAGE names, such as a release's), unpacked into a folder
// of its own, and its programs run from BIN, on PATH, in a game's folder.

#include "tool.h"

#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace suite {
namespace {

class FreeDosPackage : public Workdir {
protected:
    // The package, in pkg/KIVOSND.zip, unpacked into KIVOSND.
    void unpack()
    {
        if (const char *given = std::getenv("KIVO_FREEDOS_PACKAGE")) {
            fs::create_directory("pkg");
            fs::copy_file(given, "pkg/KIVOSND.zip");
        } else {
            ASSERT_EQ(std::system(CPACK " --config '" BUILD_DIR "/CPackConfig.cmake' -G ZIP -B pkg >pkg.log"), 0)
                << read_file("pkg.log");
        }
        fs::create_directory("KIVOSND");
        ASSERT_EQ(std::system("cd KIVOSND && " CMAKE " -E tar xf ../pkg/KIVOSND.zip"), 0);
    }
};

#ifndef KIVO_DOS_PC
// Every line of a DOS text file ends in CR LF.
bool dos_text(const std::string &text)
{
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r')
            return false;
    return !text.empty() && text.back() == '\n';
}

TEST_F(FreeDosPackage, HoldsTheFreeDosLayout)
{
    unpack();
    ASSERT_EQ(std::system(CMAKE " -E tar tf pkg/KIVOSND.zip >pkg.list"), 0);
    std::set<std::string> files;
    std::istringstream list(read_file("pkg.list"));
    const std::regex dos_name("[A-Z0-9_~-]{1,8}(\\.[A-Z0-9_~-]{1,3})?");
    for (std::string entry; std::getline(list, entry);) {
        for (const auto &part : fs::path(entry)) {
            if (!part.empty()) {
                EXPECT_TRUE(std::regex_match(part.string(), dos_name)) << entry;
            }
        }
        if (entry.back() != '/')
            files.insert(entry);
    }
    std::set<std::string> expected = {"APPINFO/KIVOSND.LSM", "DOC/KIVOSND/README.TXT", "DOC/KIVOSND/EXTRACT.BAT",
                                      "DOC/KIVOSND/LICENSE.TXT", "SOURCE/KIVOSND/SOURCES.ZIP"};
    for (const tool &t : tools)
        expected.insert("BIN/" + program_file(t.program));
    EXPECT_EQ(files, expected);
    // FreeDOS's own unzip is Info-ZIP's, which reads deflate and nothing newer.
    EXPECT_EQ(std::system(UNZIP " -tq pkg/KIVOSND.zip >unzip.log"), 0) << read_file("unzip.log");
    ASSERT_EQ(std::system(UNZIP " -Z pkg/KIVOSND.zip >unzip.log"), 0);
    std::istringstream details(read_file("unzip.log"));
    // Each file's line: mode, version, system, size, type, packed size,
    // method, date, time, name.
    for (std::string line; std::getline(details, line);) {
        std::istringstream entry(line);
        std::vector<std::string> field{std::istream_iterator<std::string>(entry), {}};
        if (field.size() == 10 && field[0][0] == '-') {
            EXPECT_EQ(field[6].substr(0, 3), "def") << line;
        }
    }

    fs::current_path("KIVOSND");
    for (const char *text : {"APPINFO/KIVOSND.LSM", "DOC/KIVOSND/README.TXT", "DOC/KIVOSND/EXTRACT.BAT",
                             "DOC/KIVOSND/LICENSE.TXT"})
        EXPECT_TRUE(dos_text(read_file(text))) << text << " has other line ends than CR LF";
    const std::string lsm = read_file("APPINFO/KIVOSND.LSM");
    EXPECT_EQ(lsm.substr(0, 8), "Begin3\r\n");
    EXPECT_EQ(lsm.substr(lsm.size() - 5), "End\r\n");
    for (const char *field : {"Title", "Version", "Entered-date", "Description", "Keywords", "Author",
                              "Maintained-by", "Platforms", "Copying-policy"})
        EXPECT_TRUE(std::regex_search(lsm, std::regex(std::string("\n") + field + ": +[^ \r]")))
            << "no " << field << " in\n" << lsm;
    EXPECT_TRUE(std::regex_search(lsm, std::regex("\nPlatforms: +DOS\r"))) << lsm;
    EXPECT_TRUE(std::regex_search(lsm, std::regex("\nVersion: +" KIVO_VERSION "\r"))) << lsm;
    EXPECT_TRUE(std::regex_search(lsm, std::regex("\nCopying-policy: +MIT\r"))) << lsm;
    EXPECT_EQ(read_file("DOC/KIVOSND/LICENSE.TXT").substr(0, 13), "MIT License\r\n");

    // The user's page, for TYPE and EDIT: ASCII lines that fit the screen,
    // saying what the programs do and nothing of how they are built.
    std::istringstream page(read_file("DOC/KIVOSND/README.TXT"));
    for (std::string line; std::getline(page, line);) {
        EXPECT_LE(line.size(), 80u) << line; // and the CR
        for (unsigned char c : line)
            EXPECT_TRUE((c >= ' ' && c <= '~') || c == '\r') << line;
        EXPECT_EQ(std::regex_search(line, std::regex("cmake|apt-get|ctest|preset", std::regex::icase)), false)
            << line;
    }
    EXPECT_NE(read_file("DOC/KIVOSND/README.TXT").find("kivosnd " KIVO_VERSION), std::string::npos);
    EXPECT_NE(read_file("DOC/KIVOSND/README.TXT").find("Couldn't allocate memory"), std::string::npos);

    // Each program names its version, for a user who asks which it is.
    for (const tool &t : tools)
        EXPECT_NE(read_file("BIN/" + program_file(t.program)).find(t.program + " " KIVO_VERSION), std::string::npos)
            << t.program;

    // The sources of the release, from which the programs build again.
    ASSERT_EQ(std::system(UNZIP " -Z1 SOURCE/KIVOSND/SOURCES.ZIP >sources.list"), 0);
    const std::string sources = read_file("sources.list");
    for (const char *source : {"LICENSE", "CMakeLists.txt", "extraction/extract.cpp", "tools/kivosnd.cpp",
                               "dos/start.S"})
        EXPECT_TRUE(std::regex_search(sources, std::regex(std::string("(^|\n)") + source + "\n")))
            << source << " is not in SOURCES.ZIP:\n" << sources;

}
#endif

TEST_F(FreeDosPackage, RunsFromAGameFolderWithItsBinOnPath)
{
    unpack();
    // Only the package goes onto the DOS drive.
    fs::remove_all("pkg");
    fs::create_directory("GAME");
    const std::string exe = pattern(reach() + 100);
    write_file("GAME/KIVO.EXE", exe);
    const std::string out = case_drive + "\\RUN.OUT";
    std::vector<std::string> lines = {"SET PATH=" + case_drive + "\\KIVOSND\\BIN", "CD \\GAME"};
    std::string printed;
    for (const tool &t : tools) {
        // The name as a user types it, which DOS finds on PATH as NAME.COM.
        const std::string typed = program_file(t.program).substr(0, t.program.size());
        lines.push_back(typed + (lines.size() == 2 ? " > " : " >> ") + out);
        printed += text(t.writtenmsg + donemsg);
    }
    const result r = run_dos(lines);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, printed);
    for (const tool &t : tools)
        EXPECT_TRUE(same_bytes(read_file("GAME/" + t.upper), exe.substr(t.offset, t.length))) << t.upper;
}

} // namespace
} // namespace suite
