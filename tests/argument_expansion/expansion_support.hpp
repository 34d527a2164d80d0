// Helpers of the argument expansion tests: running split_words on a text and collecting
// the vector it builds, and working inside a scratch directory.
#pragma once

#include "argument_expansion.hpp"
#include "programs.hpp"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace expansion_testing {

// The vector as strings; frees what split_words allocated (entry 0 is the caller's).
inline std::vector<std::string> take_vector(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.emplace_back(argv[i]);
    for (int i = 1; i < argc; ++i) std::free(argv[i]);
    std::free(argv);
    return words;
}

// The words split_words makes of a text; entry 0 left out.
inline std::vector<std::string> split(const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    char program[] = "prog";
    char* old[] = {program, nullptr};
    int argc = 1;
    char** argv = old;
    xargs::split_words(bytes.data(), argc, argv);
    std::vector<std::string> words = take_vector(argc, argv);
    words.erase(words.begin());
    return words;
}

// A scratch directory that is the current directory while the object lives.
class InScratchDir {
public:
    InScratchDir() {
        char* cwd = ::getcwd(nullptr, 0);
        saved_ = cwd;
        std::free(cwd);
        if (::chdir(dir_.path().c_str()) != 0) std::abort();
    }
    ~InScratchDir() {
        if (::chdir(saved_.c_str()) != 0) std::abort();
    }
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;
    const testing_support::ScratchDir& dir() const { return dir_; }

private:
    testing_support::ScratchDir dir_;
    std::string saved_;
};

}  // namespace expansion_testing
