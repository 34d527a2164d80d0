// dezarn as a whole, on an input held in memory, in a scratch directory: whatever the
// input, the run returns status 0 or 1, leaves no descriptor open and no unfinished file
// behind, and writes nothing outside its directory.
#include "decoder.hpp"
#include "fuzz_support.hpp"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lowest descriptor free: one that a run left open takes it.
int lowest_free_descriptor() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

// Lines of text that put the rest of the input across the reader's first 64 KiB block.
std::string filler(std::size_t length) {
    std::string s(length, 'x');
    for (std::size_t i = 63; i < length; i += 64) s[i] = '\n';
    s.back() = '\n';
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    static fuzzing::MemoryFile input;
    if (size < 1) return 0;
    // The first byte: whether text comes first that ends a little before 64 KiB, and how
    // much before; the rest is the input.
    std::string text;
    if (data[0] & 1) text = filler(65536 - 4 * (data[0] >> 1) - 1);
    text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    input.hold(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());

    // A subdirectory, so that names with a directory part can be written too.
    ::mkdir("sub", 0777);
    std::string name = input.path();
    char* arguments[] = {name.data()};
    const int free_before = lowest_free_descriptor();
    const int status = dezarn::run(arguments);
    fuzzing::require(status == 0 || status == 1, "the status is 0 or 1");
    fuzzing::require(lowest_free_descriptor() == free_before, "the run leaves no descriptor open");
    // A file is written beside its name until it is whole; none is left once the run
    // ends (unless a header line named one so).
    const bool named_so = text.find(".dezarn-") != std::string::npos;
    for (const std::string& dir : {std::string("."), std::string("sub")}) {
        for (const std::string& file : fuzzing::names_in(dir)) {
            fuzzing::require(named_so || !file.starts_with(".dezarn-"), "no unfinished file is left behind");
        }
    }
    scratch.clear_and_check();
    return 0;
}
