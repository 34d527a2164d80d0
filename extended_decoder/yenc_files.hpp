// The files that yEnc text is decoded into, as dezarnx makes them: each made through the
// name rules like a header name, reported by the line its header stands on, written where
// its parts' bytes go, checked, and deleted (or kept with -k) when damaged. A file of many
// parts stays open, across inputs, until it is complete or the run ends.
#pragma once

#include "failure.hpp"
#include "file_under_way.hpp"
#include "yenc_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace dezarnx {

class YencFiles final : public yenc::Output {
public:
    // damaged_files: the run's count of damaged files, which a damaged one adds to.
    explicit YencFiles(std::int64_t& damaged_files) : damaged_files_(damaged_files) {}
    YencFiles(const YencFiles&) = delete;
    YencFiles& operator=(const YencFiles&) = delete;

    // The number of the line being read, for the report of a part that starts there.
    void at_line(std::int64_t number) { line_number_ = number; }
    // What could not be done since the last call: a file not made, written or closed.
    bool failed() const { return static_cast<bool>(failure_); }
    Failure take_failure();

    int start_part(const yenc::PartStart& part) override;
    void write(int handle, std::uint64_t offset, const unsigned char* bytes, std::size_t n) override;
    void end_part(const yenc::PartEnd& part) override;
    void end_file(const yenc::FileEnd& file) override;

private:
    // The files of many parts under way, and the one of a part alone.
    static constexpr std::size_t max_open = yenc::max_files + 1;
    struct File {
        OutputFile output{false};  // written where the bytes go, no block of its own
        bool used = false;
        bool write_failed = false;  // a write of it failed: it can never be whole
    };
    File* file_of(int handle);
    int new_file(std::string_view name);
    void give_up(File& file, const char* why);
    void complete(File& file, std::uint64_t size);
    void fail(Failure failure);

    std::array<File, max_open> files_;
    std::int64_t& damaged_files_;
    std::int64_t line_number_ = 0;
    Failure failure_;
};

}  // namespace dezarnx
