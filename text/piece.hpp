// One piece of input text, as every reader of it takes it: a whole line with its line
// feed, the first 255 bytes of a longer line (or the next 255), or the input's last line
// without a line feed. It is made once, where the input is cut, and read by every rule
// after that as it stands: its bytes, the text of its line, and where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text {

// A piece holds at most this many bytes: a longer line comes in several.
inline constexpr std::size_t max_piece = 255;

struct Piece {
    std::string_view bytes;   // as read, its line end included
    // What the line rules read: bytes less their leading CRs and, where they end in CR or
    // LF, all their trailing CRs and LFs. It may hold NUL bytes.
    std::string_view text;
    std::int64_t line_number;  // of its line in the input, from 1
    bool at_line_start;        // the first piece of its line
    // The next piece starts a new line: this one ends with its line feed, or holds nothing
    // but CRs (which the line rules read as an empty line). A piece cut from a longer
    // line, or the input's last line without a line feed, does not.
    bool ends_line;

    // A whole line to the line rules: at its line start, and not cut off.
    bool complete() const { return at_line_start && ends_line; }
    // The piece holds its line's line feed.
    bool has_line_feed() const { return !bytes.empty() && bytes.back() == '\n'; }
};

// The piece of bytes (at most max_piece of them, not empty) that the input's line
// line_number begins with (at_line_start) or goes on with.
constexpr Piece piece_of(std::string_view bytes, std::int64_t line_number, bool at_line_start) {
    std::size_t skip = 0;
    while (skip < bytes.size() && bytes[skip] == '\r') ++skip;
    std::size_t n = bytes.size() - skip;
    const bool cut_off = n > 0 && bytes.back() != '\n';
    while (n > 0 && (bytes[skip + n - 1] == '\r' || bytes[skip + n - 1] == '\n')) --n;
    return {bytes, bytes.substr(skip, n), line_number, at_line_start, !cut_off};
}

}  // namespace text
