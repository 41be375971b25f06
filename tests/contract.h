#ifndef TESTS_CONTRACT_H
#define TESTS_CONTRACT_H

// The contract as the suite reads it: what a user can see of each program,
// which the build writes from tools/tools.tsv and tools/messages.txt
// (cmake/contract.cmake). Every case takes its texts and statuses from it.

#include <cctype>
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
        std::string upper = field("output");
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        table.push_back({name, field("output"), std::stoul(field("offset")), std::stoul(field("length")),
                         field("game"), upper, lines("complete"), lines("failure.open"), lines("failure.read"),
                         lines("failure.memory"), lines("failure.create"), lines("failure.write"),
                         lines("failure.cpu"), lines("prompt"), std::stoi(field("status.complete")),
                         std::stoi(field("status.failed"))});
    }
    if (table.empty())
        throw std::runtime_error("the contract " + file + " names no program");
    return table;
}

} // namespace suite

#endif
