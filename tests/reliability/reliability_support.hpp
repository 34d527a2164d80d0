// What the reliability tests share: zarn text made by the built enzarn, mail text around
// it, a run of each program in a directory, and a snapshot of a directory tree.
#pragma once

#include "programs.hpp"

#include <map>
#include <random>
#include <string>
#include <vector>

namespace reliability {

// One file for enzarn: its type switch, its name and its bytes.
struct Original {
    std::string type;  // "-4649", "-86~" or "-24~"
    std::string name;
    std::string bytes;
};

// The zarn text enzarn writes for the files, in one run, in their order.
std::string encode(const std::vector<Original>& files);

// Text that stands around encoded files in a mail: headers, words, quotes, empty lines,
// never a line that either decoder takes for one of its own.
std::string mail_text(std::mt19937& random, int lines, bool crlf);

// A size for a random file: mostly small, now and then on a line, block or limit edge.
std::size_t random_size(std::mt19937& random);

// Runs the program (a path from programs.hpp) with the arguments in directory.
testing_support::RunResult run_in(const std::string& directory, const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  testing_support::RunOptions options = {});

// Every entry below a directory (not following links): its path relative to the
// directory, and what it is: "file:" and the bytes, "dir", "link:" and the target, or
// "other:" and the mode of anything else.
using Tree = std::map<std::string, std::string>;
Tree snapshot(const std::string& directory);

// A run of a program with its standard output on /dev/null: its exit status (-1 after a
// signal), standard error, and the most memory it held at once, in KiB.
struct Measured {
    int status = -1;
    std::string err;
    long peak_kib = 0;
};
Measured measure(const std::vector<std::string>& argv, const testing_support::RunOptions& options);

}  // namespace reliability
