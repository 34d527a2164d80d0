// The AppleSingle reader on any bytes, in chunks whose sizes the first byte seeds: the
// same result whatever the chunks, never more of the data fork than its entry holds, and
// bytes that are no AppleSingle file handed on as they are.
#include "apple_single.hpp"
#include "fuzz_support.hpp"

#include <random>
#include <string>

namespace {

// Records one reading so that two can be compared: log takes a line for the start and one for the
// end, file the data fork's bytes in the order they come. A log that is not empty also serves as
// the sign that the start has been told.
struct Result final : binhex::AppleSingleOutput {
    std::string log, file;
    bool apple_single = false;
    std::uint32_t data_length = 0;
    void start_file(const binhex::AppleSingleStart& s) override {
        fuzzing::require(log.empty(), "one start, before the end");
        apple_single = s.apple_single;
        data_length = s.data_length;
        log += "start " + std::to_string(s.apple_single) + " " + std::string(s.name.value_or("-")) + " " + std::to_string(s.data_length) + " " +
               std::to_string(s.resource_length) + "\n";
    }
    void data(const unsigned char* bytes, std::size_t n) override { file.append(reinterpret_cast<const char*>(bytes), n); }
    void end_file(const binhex::AppleSingleEnd& e) override {
        fuzzing::require(!log.empty(), "the start comes before the end");
        fuzzing::require(e.data_bytes == file.size(), "the end counts the bytes handed on");
        // Only the number of problems goes into the log, so a difference in their kind alone does
        // not show.
        log += "end " + std::to_string(e.data_bytes) + " " + std::to_string(e.problems.size()) + "\n";
    }
};

// Seed 0 gives all the bytes in one call; any other seed cuts them into pieces of 1 to 64 bytes,
// the same ones on each run. Empty input skips take() and goes straight to end().
Result read(const std::uint8_t* bytes, std::size_t size, unsigned seed) {
    Result r;
    binhex::AppleSingleReader reader(r);
    std::minstd_rand random(seed);
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = seed == 0 ? size : std::min<std::size_t>(size - at, 1 + random() % 64);
        reader.take(bytes + at, n);
        at += n;
    }
    reader.end();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Result whole = read(data + 1, size - 1, 0);
    // Adding 1 gives seeds 1 to 256, so a first byte of 0 still reads in pieces.
    const Result chunked = read(data + 1, size - 1, 1u + data[0]);
    fuzzing::require(whole.log == chunked.log && whole.file == chunked.file, "the chunks change nothing");
    if (whole.apple_single) {
        // An upper bound, not equality: the input may end before the length its entry declares.
        fuzzing::require(whole.file.size() <= whole.data_length, "no more of the data fork than its entry holds");
    } else {
        fuzzing::require(whole.file == std::string(reinterpret_cast<const char*>(data) + 1, size - 1), "other bytes are the file as they are");
    }
    return 0;
}
