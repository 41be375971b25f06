#ifndef TESTS_CONTRACT_H
#define TESTS_CONTRACT_H

// The contract as the suite reads it: what a user can see of each program,
// which the build writes from tools/tools.tsv and tools/messages.txt
// (cmake/contract.cmake). Every case takes its texts and statuses from it.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace suite {

/// A program, as the contract gives it: its row of tools/tools.tsv, what
/// it prints and how it ends. The suite takes these from the contract,
/// not from the program's profile, so that a wrong number or text in
/// either one fails the cases. Each message ends in its line feed.
struct program {
    std::string name;
    std::string output; // in lower case, as the program creates it
    std::size_t offset;
    std::size_t length;
    std::string game;
    std::string upper; // the output's name in upper case, as DOS media spell it
    std::string complete; // the lines of a complete run
    std::string openmsg;
    std::string readmsg;
    std::string allocmsg;
    std::string createmsg;
    std::string writemsg;
    std::string cpumsg; // DOS's start-up, on a processor before the 386
    std::string prompt; // Windows's console window of the program's own
    int status_complete;
    int status_failed;
    std::map<std::string, std::string> keys; // each line that the contract gives, and its key
};

/// Returns the programs of the contract, in its order. Throws if it cannot
/// be read, or lacks what a program must have.
inline std::vector<program> read_contract(const std::string &file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("could not read the contract " + file);
    std::vector<std::string> order;
    std::map<std::string, std::multimap<std::string, std::string>> said;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t key = line.find(' '), text = line.find(' ', key + 1);
        if (text == std::string::npos)
            throw std::runtime_error("the contract has a line that is not PROGRAM KEY TEXT: " + line);
        const std::string name = line.substr(0, key);
        if (said.find(name) == said.end())
            order.push_back(name);
        said[name].emplace(line.substr(key + 1, text - key - 1), line.substr(text + 1));
    }
    std::vector<program> table;
    for (const std::string &name : order) {
        const auto &keys = said[name];
        // All the lines of `key`, each with its line feed.
        const auto lines = [&](const std::string &key) {
            std::string all;
            for (auto [at, end] = keys.equal_range(key); at != end; ++at)
                all += at->second + "\n";
            if (all.empty())
                throw std::runtime_error("the contract gives " + name + " no " + key);
            return all;
        };
        const auto field = [&](const std::string &key) {
            std::string text = lines(key);
            text.pop_back();
            return text;
        };
        std::map<std::string, std::string> of;
        for (const auto &[key, text] : keys)
            of.emplace(text, key);
        std::string upper = field("output");
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        table.push_back({name, field("output"), std::stoul(field("offset")), std::stoul(field("length")),
                         field("game"), upper, lines("complete"), lines("failure.open"), lines("failure.read"),
                         lines("failure.memory"), lines("failure.create"), lines("failure.write"),
                         lines("failure.cpu"), lines("prompt"), std::stoi(field("status.complete")),
                         std::stoi(field("status.failed")), of});
    }
    if (table.empty())
        throw std::runtime_error("the contract " + file + " names no program");
    return table;
}

/// Returns where the source tree first holds `text`, as FILE:LINE, among
/// FILES, each a file or a folder of the tree, or nothing.
inline std::string where(const std::string &text, std::initializer_list<const char *> files)
{
    namespace fs = std::filesystem;
    for (const char *name : files) {
        std::vector<fs::path> found{fs::path(SOURCE_TREE) / name};
        if (fs::is_directory(found[0]))
            found.assign(fs::directory_iterator(found[0]), fs::directory_iterator());
        std::sort(found.begin(), found.end());
        for (const fs::path &file : found) {
            std::ifstream in(file);
            int number = 0;
            for (std::string line; std::getline(in, line);)
                if (++number, line.find(text) != std::string::npos)
                    return fs::relative(file, SOURCE_TREE).generic_string() + ":" + std::to_string(number);
        }
    }
    return "";
}

/// Returns where the model of the messages makes the line `text` of `key`,
/// as tools/messages.txt:LINE: the key's line that holds the text as it
/// is, or else its first line, whose @COLUMN@ the contract fills in.
inline std::string model_line(const std::string &key, const std::string &text)
{
    std::ifstream in(std::string(SOURCE_TREE) + "/tools/messages.txt");
    int number = 0, first = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.compare(0, key.size() + 1, key + " ") != 0)
            continue;
        if (line.find(text) != std::string::npos)
            return "tools/messages.txt:" + std::to_string(number);
        if (first == 0)
            first = number;
    }
    return "tools/messages.txt" + (first == 0 ? std::string() : ":" + std::to_string(first));
}

/// Returns what differs between the lines that a program printed and
/// those that the contract gives `p`, and where each stands: the printed
/// line in the code of the programs, and the contract's in the model. So a
/// failure names the file and the line to change.
inline std::string differ(const program &p, const std::string &printed, const std::string &due)
{
    const auto lines = [](const std::string &text) {
        std::vector<std::string> all;
        std::size_t at = 0;
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            all.push_back(text.substr(at, end - at - (end > at && text[end - 1] == '\r')));
        if (at < text.size())
            all.push_back(text.substr(at));
        return all;
    };
    const std::vector<std::string> got = lines(printed), want = lines(due);
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string a = i < got.size() ? got[i] : "", b = i < want.size() ? want[i] : "";
        if (a == b)
            continue;
        std::string said = "the program printed '" + a + "'";
        if (const std::string at = where(a, {"tools", "extraction", "dos"}); !a.empty() && !at.empty())
            said += " (" + at + ")";
        said += " where the contract gives '" + b + "'";
        const auto key = p.keys.find(b);
        if (key != p.keys.end())
            said += " (" + model_line(key->second, b) + ")";
        return said;
    }
    return "";
}

} // namespace suite

#endif
