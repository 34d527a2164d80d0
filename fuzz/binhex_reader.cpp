// The BinHex reader against the plain model of the tests: a text cut into pieces as the
// scanner cuts it, given piece by piece or (when the first byte is odd) with whole data
// lines many at a time. Both must tell the same files, hand on the same data forks and
// pass through the same pieces.
#include "binhex_model.hpp"
#include "binhex_support.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const binhex_testing::Reading read = binhex_testing::read_text(text, (data[0] & 1) != 0);
    const binhex_testing::Reading model = binhex_testing::read_by_model(text);
    fuzzing::require(read.log == model.log, "the reader tells the files and their checks as the model does");
    fuzzing::require(read.files == model.files, "the reader hands on the data forks the model gives");
    fuzzing::require(read.passed == model.passed, "the reader passes through the pieces the model does");
    return 0;
}
