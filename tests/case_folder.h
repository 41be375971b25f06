#ifndef TESTS_CASE_FOLDER_H
#define TESTS_CASE_FOLDER_H

// The folder that each case works in, and the file helpers that every
// machine's cases use.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

/// Gives each case a new, empty folder of its own, and removes it when the
/// case ends. The programs run in its subfolder run/, which is the current
/// directory during the case, since that is where the programs look. A
/// machine keeps its own files, such as its disks and logs, beside run/.
class CaseFolder : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device seed;
        do
            root_ = fs::temp_directory_path() / ("kivo-test-" + std::to_string(seed()));
        while (!fs::create_directory(root_));
        dir_ = root_ / "run";
        fs::create_directory(dir_);
        home_ = fs::current_path();
        fs::current_path(dir_);
    }

    void TearDown() override
    {
        fs::current_path(home_);
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    /// Returns what goes before a program's command to run it as a user
    /// whom permission bits stop: tests/as-nobody, which says who that is.
    /// Root ignores them, so as root this opens the case's folders to
    /// others first. For anyone else it returns nothing.
    std::string unprivileged() const
    {
#ifdef _WIN32
        return "";
#else
        if (geteuid() != 0)
            return "";
        const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(root_, open);
        fs::permissions(dir_, open);
        return "sh '" AS_NOBODY "' ";
#endif
    }

    /// The folder that the programs run in.
    fs::path dir_;

private:
    fs::path root_;
    fs::path home_;
};

/// Returns `size` pseudo-random bytes, the same on every call with the same
/// seed. A copy taken from the wrong place shows in them. They also hold
/// CR, LF and ^Z, which a text-mode stream would change.
inline std::string pattern(std::size_t size, std::uint32_t seed = 1)
{
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

/// What one run of a program gave: its exit status and what it printed.
/// `console` is the text that the machine's console showed, where the
/// machine can show it (the DOS PCs).
struct result {
    int status;
    std::string out;
    std::string err;
    std::string console = {};
};

// The helpers below throw if they cannot do their job. GoogleTest reports
// the exception as a failure of the case and ends the case there, so no
// case goes on with a file that was never written or never read.

inline void write_file(const fs::path &name, const std::string &bytes)
{
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f)
        throw std::runtime_error("could not write " + name.string());
}

inline std::string read_file(const fs::path &name)
{
    std::ifstream f(name, std::ios::binary);
    if (!f)
        throw std::runtime_error("could not read " + name.string());
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

#endif
