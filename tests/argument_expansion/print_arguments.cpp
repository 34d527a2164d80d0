// A program that expands its arguments and writes the resulting vector to standard
// output, each entry followed by a NUL byte. With XARGS_TEST_ALLOCATE set, it then asks
// xargs_alloc for that many bytes, to show how the module fails without memory.
#include "argument_expansion.hpp"
#include "xargs_memory.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    xargs::expand_arguments(argc, argv);
    for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, stdout);
    if (argv[argc] != nullptr) return 2;
    if (const char* size = std::getenv("XARGS_TEST_ALLOCATE")) {
        std::fflush(stdout);
        xargs::xargs_alloc(std::strtoull(size, nullptr, 10));
    }
    return 0;
}
