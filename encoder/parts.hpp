// How one file's text is cut into parts of at most a given size, each on whole body
// lines: the first part starts with the header line, the last holds the trailer, and
// what each part needs around its lines (mail headers, part markers) counts too.
#pragma once

#include <cstdint>
#include <functional>

namespace enzarn {

// The sizes of one file's text, in bytes as written.
struct TextLayout {
    std::uint64_t body_lines = 1;  // an empty file has one, empty
    std::uint64_t full_line = 0;   // a full body line and its line end
    std::uint64_t last_line = 0;   // the last body line and its line end
    // What part `part` of `parts` holds besides its body lines (last: it is the last):
    // its mail headers, the header line or its opening marker, its closing marker or the
    // trailer. It may depend on the two numbers only through how many digits they have.
    std::function<std::uint64_t(std::uint32_t part, std::uint32_t parts, bool last)> around;
};

// The body lines of each part in turn, for a text cut into `parts` parts of at most
// part_size bytes. Every part but the last takes as many as it can hold and leaves the
// last at least one; count_parts has made sure that each can hold one.
class PartCutter {
public:
    PartCutter(const TextLayout& layout, std::uint64_t part_size, std::uint32_t parts)
        : layout_(layout), part_size_(part_size), parts_(parts), lines_left_(layout.body_lines) {}

    // The body lines of the next part: none once the last is given, or when the next
    // cannot hold one.
    std::uint64_t next();
    // The part that next() gave last, from 1.
    std::uint32_t part() const { return part_; }

private:
    const TextLayout& layout_;
    std::uint64_t part_size_;
    std::uint32_t parts_;
    std::uint64_t lines_left_;
    std::uint32_t part_ = 0;
};

// The number of parts the text takes: 1 when it fits whole (it is then written as it is,
// without markers), 0 when some part could not hold a body line.
std::uint32_t count_parts(const TextLayout& layout, std::uint64_t part_size);

}  // namespace enzarn
