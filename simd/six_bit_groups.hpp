// Groups of four six-bit characters to their three bytes, the first character's bits
// highest (Base64's grouping), in any alphabet of 64 characters: uuencode's, xxencode's,
// base64's. An alphabet is a value built at compile time; every path gives the bytes of
// the plain one, which is their reference.
#pragma once

#include "byte_classes.hpp"
#include "simd_paths.hpp"
#include "six_bit_alphabet.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace simd {

// The alphabet whose byte b is worth values[b], 0 to 63, or -1 where it is no character.
// An alphabet the vector kernels cannot classify is a compile-time error: more than seven
// different sets of low halves among the high halves that start a character, or more than
// one character whose value is not its byte plus the offset its high half's other
// characters share.
consteval SixBitAlphabet six_bit_alphabet(const std::array<std::int8_t, 256>& values) {
    SixBitAlphabet a{};
    std::uint16_t lows[16] = {};  // of each high half, the low halves that make a character
    for (std::size_t b = 0; b < 256; ++b) {
        if (values[b] > 63) throw "a value has more than six bits";
        a.values[b] = values[b] < 0 ? no_character : static_cast<std::uint8_t>(values[b]);
        if (values[b] >= 0) lows[b >> 4] = static_cast<std::uint16_t>(lows[b >> 4] | 1u << (b & 15));
    }
    const ByteClasses classes = byte_classes(lows);
    for (std::size_t i = 0; i < 16; ++i) {
        a.class_of_high[i] = classes.class_of_high[i];
        a.refused_by_low[i] = classes.refused_by_low[i];
    }
    for (std::size_t h = 0; h < 16; ++h) {
        // The offset most of the high half's characters share, the lowest of a tie.
        unsigned count[256] = {};
        auto offset = [&](std::size_t b) { return static_cast<unsigned>(values[b] - static_cast<int>(b)) & 255; };
        for (std::size_t b = 16 * h; b < 16 * h + 16; ++b) {
            if (values[b] >= 0) ++count[offset(b)];
        }
        unsigned shared = 0;
        for (unsigned d = 1; d < 256; ++d) {
            if (count[d] > count[shared]) shared = d;
        }
        a.offset_of_high[h] = static_cast<std::uint8_t>(shared);
        for (std::size_t b = 16 * h; b < 16 * h + 16; ++b) {
            if (values[b] < 0 || offset(b) == shared) continue;
            if (a.has_odd_byte) throw "more than one character outside its high half's offset";
            a.has_odd_byte = true;
            a.odd_byte = static_cast<std::uint8_t>(b);
            a.odd_offset = static_cast<std::uint8_t>((offset(b) - shared) & 255);
        }
    }
    return a;
}

// The alphabet of these 64 characters, in the order of their values.
consteval SixBitAlphabet six_bit_alphabet(std::string_view characters) {
    if (characters.size() != 64) throw "an alphabet has 64 characters";
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t v = 0; v < characters.size(); ++v) {
        std::int8_t& value = values[static_cast<unsigned char>(characters[v])];
        if (value >= 0) throw "a character stands twice";
        value = static_cast<std::int8_t>(v);
    }
    return six_bit_alphabet(values);
}

// Room out needs past three bytes a group.
inline constexpr std::size_t group_slack = 4;

// The whole groups at p, at most `groups` of them (four characters each), as long as every
// byte of a group is a character of the alphabet: their bytes into out, three a group, and
// their number back. Nothing past the groups is read (though groups after the first one
// refused may be); out has room for three bytes a group and group_slack more, and those
// past the groups decoded may be overwritten. By the fastest path this processor has.
std::size_t decode_groups(const SixBitAlphabet& alphabet, const unsigned char* p, std::size_t groups,
                          unsigned char* out);

// The same by a given path, which the processor must have: scalar is the reference.
std::size_t decode_groups_by(Path path, const SixBitAlphabet& alphabet, const unsigned char* p, std::size_t groups,
                             unsigned char* out);

}  // namespace simd
