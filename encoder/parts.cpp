#include "parts.hpp"

#include <limits>

namespace enzarn {

namespace {

unsigned digits(std::uint32_t n) {
    unsigned d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
}

// The bytes of the last part, part `part` of `parts`, with the `lines` body lines left.
std::uint64_t last_part_bytes(const TextLayout& layout, std::uint32_t part, std::uint32_t parts, std::uint64_t lines) {
    return layout.around(part, parts, true) + (lines - 1) * layout.full_line + layout.last_line;
}

// The full lines a part that is not the last can hold, leaving one for the last.
std::uint64_t lines_before_last(const TextLayout& layout, std::uint64_t part_size, std::uint32_t part,
                                std::uint32_t parts, std::uint64_t lines_left) {
    const std::uint64_t around = layout.around(part, parts, false);
    if (around >= part_size || lines_left < 2) return 0;
    const std::uint64_t fit = (part_size - around) / layout.full_line;
    return fit < lines_left - 1 ? fit : lines_left - 1;
}

// The parts the text takes when the count is written with as many digits as `guess`
// has: the first part that holds the rest of it is the last. 0 when a part holds no line.
std::uint32_t parts_at(const TextLayout& layout, std::uint64_t part_size, std::uint32_t guess) {
    std::uint64_t left = layout.body_lines;
    for (std::uint32_t part = 1;; ++part) {
        if (last_part_bytes(layout, part, guess, left) <= part_size) return part;
        const std::uint64_t lines = lines_before_last(layout, part_size, part, guess, left);
        if (lines == 0 || part == std::numeric_limits<std::uint32_t>::max()) return 0;
        left -= lines;
    }
}

}  // namespace

std::uint64_t PartCutter::next() {
    if (lines_left_ == 0) return 0;
    ++part_;
    const std::uint64_t lines =
        part_ >= parts_ ? lines_left_ : lines_before_last(layout_, part_size_, part_, parts_, lines_left_);
    lines_left_ -= lines;
    return lines;
}

std::uint32_t count_parts(const TextLayout& layout, std::uint64_t part_size) {
    if (last_part_bytes(layout, 1, 1, layout.body_lines) <= part_size) return 1;
    // The markers and the mail headers grow with the digits of the count; so, at most
    // by a digit, does the count.
    for (std::uint32_t guess = 2;;) {
        const std::uint32_t parts = parts_at(layout, part_size, guess);
        if (parts == 0 || digits(parts) <= digits(guess)) return parts;
        guess = parts;
    }
}

}  // namespace enzarn
