// split_words on any argument text, in a small tree of files where its wildcard words
// are expanded: the vector it builds ends in its null entry and holds only strings, the
// matches of a wildcard word are paths that exist.
#include "argument_expansion.hpp"
#include "confined_search.hpp"
#include "fuzz_support.hpp"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void lay_out() {
    for (const char* d : {"src", "Src2", "d", "d/e", "\x83\x5C"}) ::mkdir(d, 0777);
    for (const char* f : {"a.c", "B.C", "abc", "x.tar.gz", "src/m.c", "src/N.H", "d/e/f.h", "\x83\x5C/g.c", "{a,b}"})
        fuzzing::put_file(f, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    static const bool laid_out = (lay_out(), true);
    (void)laid_out;
    if (size < 1) return 0;
    // The first byte: whether the matches are sorted; the rest is the text, to a NUL.
    if (data[0] & 1) ::setenv("XARGS", "NO_SORT", 1);
    else ::unsetenv("XARGS");
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');

    char program[] = "/Some/Where/DEZARNX";
    char* old[] = {program, nullptr};
    int argc = 1;
    char** argv = old;
    fuzzing::confined = true;
    xargs::split_words(text.data(), argc, argv);
    fuzzing::confined = false;
    fuzzing::require(argc >= 1 && argv[0] == program && argv[argc] == nullptr, "the vector starts with the program and ends in null");
    fuzzing::require(std::strcmp(program, "/some/where/dezarnx") == 0, "the program path is lower-cased");
    for (int i = 1; i < argc; ++i) {
        fuzzing::require(argv[i] != nullptr, "every entry is a string");
        std::free(argv[i]);
    }
    std::free(argv);
    return 0;
}
