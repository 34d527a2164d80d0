// The characters of xxencode: the line framing is uuencode's ("begin <octal mode> <name>",
// a length character and groups of four characters for three bytes, a zero-length line,
// "end"); only the 64 characters differ.
#pragma once

#include "six_bit_groups.hpp"

#include <string_view>

namespace xxencode {

// The characters for the values 0 to 63, in order.
inline constexpr std::string_view alphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
static_assert(alphabet.size() == 64);

// The most bytes one line carries (a length character of value 63), in its groups.
inline constexpr int max_line_bytes = 63;
inline constexpr int full_line_bytes = 45;  // what encoders put on every line but the last: "h"

// The characters as the group decoders take them.
inline constexpr simd::SixBitAlphabet characters = simd::six_bit_alphabet(alphabet);

}  // namespace xxencode
