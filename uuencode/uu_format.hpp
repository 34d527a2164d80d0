// The literals of uuencode: the header line "begin <octal mode> <name>", the body's code
// characters, and the end line.
#pragma once

#include "six_bit_groups.hpp"

#include <array>
#include <cstdint>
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

// The code characters: 0x20 to 0x60 and the letter f, each worth (byte - 0x20) & 63, so
// that a blank and a grave accent both stand for 0.
inline constexpr simd::SixBitAlphabet code_characters = simd::six_bit_alphabet([] {
    std::array<std::int8_t, 256> v{};
    for (std::size_t b = 0; b < v.size(); ++b)
        v[b] = (b >= 0x20 && b <= 0x60) || b == 'f' ? static_cast<std::int8_t>((b - 0x20) & 63) : std::int8_t{-1};
    return v;
}());

}  // namespace uuencode
