#ifndef TESTS_WORKDIR_H
#define TESTS_WORKDIR_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

/// Each case has a fresh, empty folder of its own, which holds all that it
/// makes: the folder that the programs run in, which it leaves as the
/// current directory, since that is where the tools look, and beside that
/// whatever a machine keeps of its own, such as its disks and logs.
class Workdir : public testing::Test {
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

    /// What goes before a program's command to run it as a user whom
    /// permission bits stop: nothing, but for root, who runs it as nobody,
    /// and opens the case's folders to nobody for it.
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
        return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
#endif
    }

    /// The folder that the programs run in.
    fs::path dir_;

private:
    fs::path root_;
    fs::path home_;
};

/// Bytes that give away a copy taken from the wrong place: a pseudo-random
/// run (the same on every call), which also holds the bytes a text-mode
/// stream would translate, CR, LF and ^Z.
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

/// What a run of a program gave: its exit status and what it printed;
/// and, where the machine that ran it shows it, the console's text.
struct result {
    int status;
    std::string out;
    std::string err;
    std::string console = {};
};

inline void write_file(const fs::path &name, const std::string &bytes)
{
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << name;
}

inline std::string read_file(const fs::path &name)
{
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

#endif
