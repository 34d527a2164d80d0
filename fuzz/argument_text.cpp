// The command line rebuilt as argument text (argument_text, then the word splitting of
// expand_arguments), for any arguments, in an empty directory where no wildcard word
// matches: every argument comes back exactly, byte for byte.
#include "argument_expansion.hpp"
#include "confined_search.hpp"
#include "fuzz_support.hpp"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    // The arguments are the input's pieces between NUL bytes.
    std::vector<std::string> arguments;
    std::string input(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at <= input.size();) {
        std::size_t end = input.find('\0', at);
        if (end == std::string::npos) end = input.size();
        arguments.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    // No configuration file stands beside a program in a directory that does not exist.
    std::string program = "/no-such-directory/dezarnx";
    std::vector<char*> argv = {program.data()};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;
    char** vector = argv.data();
    fuzzing::confined = true;
    xargs::expand_arguments(argc, vector);
    fuzzing::confined = false;

    std::vector<std::string> back(vector + 1, vector + argc);
    for (int i = 1; i < argc; ++i) std::free(vector[i]);
    std::free(vector);
    fuzzing::require(back == arguments, "every argument comes back exactly");
    return 0;
}
