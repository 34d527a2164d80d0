/*
 * Builds inputs for the tests, runs the programs and records what they leave behind. Encoding,
 * running in a directory and measuring all end in run(), with different arguments and options;
 * encoding and measuring throw when the program they start fails, while run_in hands the result
 * back for the test to judge. Snapshots share state with their nftw callback through two
 * file-level variables.
 */
#include "reliability_support.hpp"

#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace reliability {

using namespace testing_support;

std::string encode(const std::vector<Original>& files) {
    ScratchDir source;
    std::vector<std::string> argv = {enzarn_path};
    for (const Original& f : files) {
        write_file(source / f.name, f.bytes);
        argv.push_back(f.type);
        argv.push_back(f.name);
    }
    RunOptions options;
    options.cwd = source.path();
    RunResult r = run(argv, options);
    // Output on standard error counts as failure even with status 0.
    if (r.status != 0 || !r.err.empty()) throw std::runtime_error("enzarn failed: " + r.err);
    return r.out;
}

std::string mail_text(std::mt19937& random, int lines, bool crlf) {
    static const char* const words[] = {
        "Hello,", "here", "is", "the", "file", "you", "asked", "for.", "Regards", "--", "a", "begun",
        "ending", "sized", "Begin", "End", "cut", "here", "\x82\xA0\x82\xA2", "\x93\xFA\x96\x7B", "`", ">",
    };
    static const char* const firsts[] = {"From: a@example.org", "Subject: files", "> quoted", "", "-- ", "Date: today"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string line;
        if (random() % 4 == 0) {
            line = firsts[random() % std::size(firsts)];
        } else {
            // Zero to eleven words, so this branch can give an empty line too.
            for (auto n = random() % 12; n > 0; --n) line += std::string(words[random() % std::size(words)]) + " ";
        }
        text += line + (crlf ? "\r\n" : "\n");
    }
    return text;
}

std::size_t random_size(std::mt19937& random) {
    static const std::size_t edges[] = {0, 1, 2, 3, 17, 18, 19, 26, 27, 28, 54, 1023, 1024, 1025, 4095, 4096, 16384, 65536, 65537};
    // Half the draws (2 and 3) give 0 to 1999, a quarter 0 to 199999, and a quarter an exact edge.
    switch (random() % 4) {
    case 0: return edges[random() % std::size(edges)];
    case 1: return random() % 200000;
    default: return random() % 2000;
    }
}

RunResult run_in(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments,
                 RunOptions options) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Replaces any cwd the caller set; the other options pass through.
    options.cwd = directory;
    return run(argv, options);
}

namespace {

// nftw hands its callback no user argument, so snapshot leaves the map and the prefix length here.
// Two snapshots must not run at once.
Tree* tree_under_way = nullptr;
std::size_t root_length = 0;

int note(const char* path, const struct stat* st, int type, struct FTW*) {
    // With root /t/a, length 4, the path /t/a/work/x becomes /work/x; the root itself becomes
    // empty and is left out.
    std::string relative = path + root_length;
    if (relative.empty()) return 0;
    if (type == FTW_SL || type == FTW_SLN) {
        char target[4096];
        // readlink adds no terminating null, so n alone gives the length; a failure is recorded as
        // an empty target.
        ssize_t n = ::readlink(path, target, sizeof target);
        (*tree_under_way)[relative] = "link:" + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISDIR(st->st_mode)) {
        (*tree_under_way)[relative] = "dir";
    } else if (S_ISREG(st->st_mode)) {
        (*tree_under_way)[relative] = "file:" + read_file(path);
    } else {
        (*tree_under_way)[relative] = "other:" + std::to_string(st->st_mode);
    }
    return 0;
}

}  // namespace

Tree snapshot(const std::string& directory) {
    Tree tree;
    tree_under_way = &tree;
    root_length = directory.size();
    ::nftw(directory.c_str(), note, 16, FTW_PHYS);
    tree_under_way = nullptr;
    return tree;
}

Measured measure(const std::vector<std::string>& argv, const RunOptions& options) {
    std::vector<std::string> helped = {PEAK_MEMORY_PATH};
    helped.insert(helped.end(), argv.begin(), argv.end());
    RunResult r = run(helped, options);
    Measured m;
    m.err = r.err;
    // r.status belongs to the helper; the measured program's own status is parsed from its output,
    // so a crash there yields -1 and no exception.
    if (r.status != 0 || std::sscanf(r.out.c_str(), "%d %ld", &m.status, &m.peak_kib) != 2)
        throw std::runtime_error("peak_memory failed: " + r.out);
    return m;
}

}  // namespace reliability
