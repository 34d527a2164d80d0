// The files of many parts under way: for each, the byte ranges received so far, merged
// where they meet, each with the CRC-32 of its bytes, so that the file is complete when
// one range covers it and its CRC-32 is then the whole file's. Memory is fixed: a table
// of max_files files and one pool of max_ranges ranges shared by them all.
#pragma once

#include "yenc_format.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace yenc {

inline constexpr std::size_t max_files = 64;
inline constexpr std::size_t max_ranges = 4096;
// The parts received are remembered, each by its range and CRC-32, so that one sent again
// can be told from one with other bytes; past this many, a part sent again is checked
// against nothing.
inline constexpr std::size_t max_part_records = 4096;

// A file of many parts, while its parts come in.
struct FileOfParts {
    std::uint64_t size = 0;
    std::uint64_t started = 0;      // the order in which files came
    int handle = -1;                // the output's, as the scanner gave it
    bool damaged = false;           // by parts that overlap; it stays so
    bool has_file_crc = false;      // the whole file's CRC-32 from a trailer
    std::uint32_t file_crc = 0;
    std::uint8_t name_length = 0;
    char name[max_name] = {};
    std::string_view name_view() const { return {name, name_length}; }
};

// How a part's range fits the ranges received.
enum class Fit : std::uint8_t {
    new_bytes,   // none of its bytes came before
    repeat,      // all of them came before, within one range
    overlap,     // some came before
    no_room,     // new, but the pool has no room for another range
};

// What a file still lacks.
struct Missing {
    std::uint64_t bytes = 0;
    std::uint64_t gaps = 0;
    std::uint64_t first = 0;   // the first missing byte, 1-based
};

class FileTable {
public:
    // The slot of the file of that name and size, or -1.
    int find(std::string_view name, std::uint64_t size) const;
    // A new file's slot, or -1 when max_files are under way. The name has at most max_name bytes.
    int add(std::string_view name, std::uint64_t size, int handle);
    void remove(int slot);

    FileOfParts& file(int slot) { return files_[static_cast<std::size_t>(slot)]; }
    const FileOfParts& file(int slot) const { return files_[static_cast<std::size_t>(slot)]; }
    bool used(int slot) const { return used_[static_cast<std::size_t>(slot)]; }
    // The slot of the earliest file under way, or -1 when there is none.
    int first_started() const;

    // begin and end are 1-based and inclusive, 1 <= begin <= end <= size.
    Fit fit(int slot, std::uint64_t begin, std::uint64_t end) const;
    // Adds a range that fit() gave new_bytes for, with the CRC-32 of its bytes.
    void receive(int slot, std::uint64_t begin, std::uint64_t end, std::uint32_t crc);
    bool complete(int slot) const;
    // The CRC-32 of the whole file, once complete.
    std::uint32_t file_crc(int slot) const;
    Missing missing(int slot) const;

    // The CRC-32 of the part received for the file with exactly that range, if one is
    // remembered; for the file completed last too, after it is removed (slot
    // completed_slot).
    static constexpr int completed_slot = static_cast<int>(max_files);
    std::optional<std::uint32_t> part_crc(int slot, std::uint64_t begin, std::uint64_t end) const;
    // The file is complete: its parts are remembered as those of the file completed last,
    // in place of that one's.
    void keep_parts_of_completed(int slot);

private:
    struct PartRecord {
        std::uint64_t begin, end;
        std::uint32_t crc;
        std::uint16_t slot;
    };
    void forget_parts(int slot);

    struct Range {
        std::uint64_t begin, end;
        std::uint32_t crc;
        std::uint16_t slot;
    };
    // The ranges of one file: [first, last) of ranges_, sorted by begin.
    std::pair<std::size_t, std::size_t> ranges_of(int slot) const;

    std::array<FileOfParts, max_files> files_{};
    std::array<bool, max_files> used_{};
    std::uint64_t files_started_ = 0;
    // Sorted by slot, then begin; only the first range_count_ are set. Not cleared, so
    // that its pages count in memory only once ranges are kept there.
    std::array<Range, max_ranges> ranges_;
    std::size_t range_count_ = 0;
    // In the order they came; only the first part_count_ are set, not cleared, as ranges_.
    std::array<PartRecord, max_part_records> parts_;
    std::size_t part_count_ = 0;
};

}  // namespace yenc
