// The characters of xxencode: the line framing is uuencode's ("begin <octal mode> <name>",
// a length character and groups of four characters for three bytes, a zero-length line,
// "end"); only the 64 characters differ.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace xxencode {

// The characters for the values 0 to 63, in order.
inline constexpr std::string_view alphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
static_assert(alphabet.size() == 64);

// The most bytes one line carries (a length character of value 63), in its groups.
inline constexpr int max_line_bytes = 63;
inline constexpr int full_line_bytes = 45;  // what encoders put on every line but the last: "h"

// Each byte's value, or -1 when it is no xx character.
inline constexpr std::array<std::int8_t, 256> values = [] {
    std::array<std::int8_t, 256> v{};
    v.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return v;
}();

}  // namespace xxencode
