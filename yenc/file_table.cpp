/*
 * Keeps the books for files that arrive as parts, in fixed arrays addressed by slot. The ranges of
 * all files share one array, kept sorted by slot and begin so that ranges_of can find a file's
 * stretch by binary search. A part goes to fit first and then to receive, which itself tests
 * neither overlap nor room for another range. Part records form a separate unsorted log, which
 * part_crc answers from.
 */
#include "file_table.hpp"

#include "crc32.hpp"

#include <algorithm>
#include <cstring>

namespace yenc {

int FileTable::find(std::string_view name, std::uint64_t size) const {
    for (std::size_t i = 0; i < max_files; ++i) {
        if (used_[i] && files_[i].size == size && files_[i].name_view() == name) return static_cast<int>(i);
    }
    return -1;
}

int FileTable::add(std::string_view name, std::uint64_t size, int handle) {
    const auto free = std::find(used_.begin(), used_.end(), false);
    if (free == used_.end()) return -1;
    const auto slot = static_cast<std::size_t>(free - used_.begin());
    FileOfParts& f = files_[slot];
    // Clears what an earlier file left in the slot, since remove only marks it unused.
    f = FileOfParts{};
    f.size = size;
    f.started = files_started_++;
    f.handle = handle;
    f.name_length = static_cast<std::uint8_t>(std::min(name.size(), max_name));
    std::memcpy(f.name, name.data(), f.name_length);
    used_[slot] = true;
    return static_cast<int>(slot);
}

void FileTable::forget_parts(int slot) {
    const auto s = static_cast<std::uint16_t>(slot);
    const auto end = std::remove_if(parts_.begin(), parts_.begin() + static_cast<std::ptrdiff_t>(part_count_),
                                     [s](const PartRecord& r) { return r.slot == s; });
    part_count_ = static_cast<std::size_t>(end - parts_.begin());
}

std::optional<std::uint32_t> FileTable::part_crc(int slot, std::uint64_t begin, std::uint64_t end) const {
    const auto s = static_cast<std::uint16_t>(slot);
    for (std::size_t i = 0; i < part_count_; ++i) {
        const PartRecord& r = parts_[i];
        if (r.slot == s && r.begin == begin && r.end == end) return r.crc;
    }
    return std::nullopt;
}

// Must run before remove, which would drop the records still under slot. The previous completed
// file's records go first, or the two files' would mix under completed_slot, a number one past the
// real slots.
void FileTable::keep_parts_of_completed(int slot) {
    forget_parts(completed_slot);
    for (std::size_t i = 0; i < part_count_; ++i) {
        if (parts_[i].slot == static_cast<std::uint16_t>(slot)) parts_[i].slot = static_cast<std::uint16_t>(completed_slot);
    }
}

void FileTable::remove(int slot) {
    forget_parts(slot);
    const auto [first, last] = ranges_of(slot);
    // Closes the hole by moving the later entries down, which keeps the order ranges_of relies on.
    std::copy(ranges_.begin() + static_cast<std::ptrdiff_t>(last), ranges_.begin() + static_cast<std::ptrdiff_t>(range_count_),
              ranges_.begin() + static_cast<std::ptrdiff_t>(first));
    range_count_ -= last - first;
    used_[static_cast<std::size_t>(slot)] = false;
}

int FileTable::first_started() const {
    int first = -1;
    for (std::size_t i = 0; i < max_files; ++i) {
        if (used_[i] && (first < 0 || files_[i].started < file(first).started)) first = static_cast<int>(i);
    }
    return first;
}

std::pair<std::size_t, std::size_t> FileTable::ranges_of(int slot) const {
    const auto s = static_cast<std::uint16_t>(slot);
    const auto* begin = ranges_.data();
    const auto* end = begin + range_count_;
    // A file without ranges gets first equal to last, at the place where its first range belongs.
    const auto* first = std::lower_bound(begin, end, s, [](const Range& r, std::uint16_t v) { return r.slot < v; });
    const auto* last = std::upper_bound(first, end, s, [](std::uint16_t v, const Range& r) { return v < r.slot; });
    return {static_cast<std::size_t>(first - begin), static_cast<std::size_t>(last - begin)};
}

Fit FileTable::fit(int slot, std::uint64_t begin, std::uint64_t end) const {
    const auto [first, last] = ranges_of(slot);
    bool meets = false;
    for (std::size_t i = first; i < last; ++i) {
        const Range& r = ranges_[i];
        // Tested before overlap, whose condition a contained part would meet too. As the ranges
        // are disjoint, a part inside one touches no other.
        if (r.begin <= begin && end <= r.end) return Fit::repeat;
        if (r.begin <= end && begin <= r.end) return Fit::overlap;
        if (r.end + 1 == begin || end + 1 == r.begin) meets = true;
    }
    // A part that meets a range extends it and needs no new entry, so it fits even a full pool.
    return meets || range_count_ < max_ranges ? Fit::new_bytes : Fit::no_room;
}

void FileTable::receive(int slot, std::uint64_t begin, std::uint64_t end, std::uint32_t crc) {
    if (part_count_ < max_part_records) parts_[part_count_++] = PartRecord{begin, end, crc, static_cast<std::uint16_t>(slot)};
    const auto [first, last] = ranges_of(slot);
    // The first range of the file that lies after the new one.
    std::size_t after = first;
    while (after < last && ranges_[after].begin < begin) ++after;
    const bool joins_before = after > first && ranges_[after - 1].end + 1 == begin;
    const bool joins_after = after < last && end + 1 == ranges_[after].begin;
    if (joins_before) {
        Range& r = ranges_[after - 1];
        // With 1 to 100 held and 101 to 150 arriving, the second length is 150 - 101 + 1 = 50.
        r.crc = crc32_combine(r.crc, crc, end - begin + 1);
        r.end = end;
        if (joins_after) {
            const Range& next = ranges_[after];
            r.crc = crc32_combine(r.crc, next.crc, next.end - next.begin + 1);
            r.end = next.end;
            // Done after the merge, because next refers to the entry this overwrites.
            std::copy(ranges_.begin() + static_cast<std::ptrdiff_t>(after + 1), ranges_.begin() + static_cast<std::ptrdiff_t>(range_count_),
                      ranges_.begin() + static_cast<std::ptrdiff_t>(after));
            --range_count_;
        }
    } else if (joins_after) {
        Range& r = ranges_[after];
        // The new bytes come first here, and the old range's length is taken before its begin
        // changes.
        r.crc = crc32_combine(crc, r.crc, r.end - r.begin + 1);
        r.begin = begin;
    } else {
        std::copy_backward(ranges_.begin() + static_cast<std::ptrdiff_t>(after), ranges_.begin() + static_cast<std::ptrdiff_t>(range_count_),
                           ranges_.begin() + static_cast<std::ptrdiff_t>(range_count_ + 1));
        ranges_[after] = Range{begin, end, crc, static_cast<std::uint16_t>(slot)};
        ++range_count_;
    }
}

bool FileTable::complete(int slot) const {
    const auto [first, last] = ranges_of(slot);
    return last - first == 1 && ranges_[first].begin == 1 && ranges_[first].end == file(slot).size;
}

// Needs a range of the file: without one, first is the place of another file's entry or of an
// unset one.
std::uint32_t FileTable::file_crc(int slot) const { return ranges_[ranges_of(slot).first].crc; }

Missing FileTable::missing(int slot) const {
    const auto [first, last] = ranges_of(slot);
    Missing m;
    std::uint64_t next = 1;  // the first byte not yet accounted for
    auto gap = [&](std::uint64_t upto) {
        if (upto <= next) return;
        if (m.gaps++ == 0) m.first = next;
        m.bytes += upto - next;
    };
    // For size 100 with 11 to 20 and 51 to 60 received, the gaps are 10, 30 and, from the call
    // after the loop, 40 bytes: 80 in 3 gaps, the first at byte 1.
    for (std::size_t i = first; i < last; ++i) {
        gap(ranges_[i].begin);
        next = ranges_[i].end + 1;
    }
    gap(file(slot).size + 1);
    return m;
}

}  // namespace yenc
