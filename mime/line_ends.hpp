// How mail reads the end of a line: a line feed, and the CR before it where there is one.
// Pieces of input come as the input is cut (text/piece.hpp); MIME reads their line ends
// from their bytes.
#pragma once

#include "piece.hpp"

#include <string_view>

namespace mime {

// The whole line, with its line feed, is in this one piece.
inline bool is_whole_line(const text::Piece& piece) { return piece.at_line_start && piece.has_line_feed(); }

// The bytes of a piece before its line end (a final LF, and a CR before it).
inline std::string_view without_line_end(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    return bytes;
}

}  // namespace mime
