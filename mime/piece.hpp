// One piece of input as the scanner reads it: a whole line with its line feed, or 255
// bytes of a longer line, or the input's last line without a line feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mime {

// The scanner's piece length; decoded text is cut the same way.
inline constexpr std::size_t max_piece = 255;

struct Piece {
    const char* bytes;
    std::size_t length;
    std::int64_t line_number;  // of the input line the piece belongs to
    bool at_line_start;        // the first piece of its line

    std::string_view view() const { return {bytes, length}; }
    bool ends_line() const { return length > 0 && bytes[length - 1] == '\n'; }
    // A whole line in one piece.
    bool complete() const { return at_line_start && ends_line(); }
};

// The bytes of a piece before its line end (a final LF, and a CR before it).
inline std::string_view without_line_end(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    return bytes;
}

}  // namespace mime
