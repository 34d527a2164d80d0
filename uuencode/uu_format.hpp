// The literals of uuencode: the header line "begin <octal mode> <name>", the body's code
// characters, and the end line.
#pragma once

#include <string_view>

namespace uuencode {

inline constexpr std::string_view begin_word = "begin ";
inline constexpr std::string_view end_line = "end";

// A line that starts a uuencoded file: "begin ", any further blanks, an octal mode and a
// blank (the name after it is the reader's to take).
constexpr bool is_begin_line(std::string_view line) {
    if (!line.starts_with(begin_word)) return false;
    line.remove_prefix(begin_word.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '7') ++digits;
    return digits > 0 && digits < line.size() && line[digits] == ' ';
}

}  // namespace uuencode
