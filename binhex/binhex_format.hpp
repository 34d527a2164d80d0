// What BinHex 4.0 text is made of, as the Mac tools of the 1990s write it: a line that
// announces it, then the file between two colons in an alphabet of 64 characters, any
// number of them a line. The characters carry a stream of bytes, six bits each, the first
// character's bits highest; in that stream 0x90 marks a run. The stream holds the header
// (the name, the Finder's type, creator and flags, the lengths of the two forks) and its
// CRC, the data fork and its CRC, the resource fork and its CRC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace binhex {

inline constexpr std::string_view start_line = "(This file must be converted with BinHex 4.0)";

// The characters in the order of their values: no 7, O, W, g, n, o, s or beyond r.
inline constexpr std::string_view alphabet = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
static_assert(alphabet.size() == 64);

// The colon before the first character and after the last.
inline constexpr char frame = ':';

// In the byte stream: 0x90 n repeats the byte before it until it stands n times in all;
// 0x90 0x00 is a 0x90 of its own.
inline constexpr std::uint8_t run_mark = 0x90;

// The header after its name: version, type, creator, flags, the two lengths.
inline constexpr std::size_t header_fixed = 1 + 4 + 4 + 2 + 4 + 4;
inline constexpr std::size_t max_name = 255;  // the name's length is one byte
inline constexpr std::size_t crc_bytes = 2;

// Each byte's value, or one of these for the bytes that are no character.
inline constexpr std::uint8_t not_a_character = 0x80;
inline constexpr std::uint8_t blank = 0x81;    // space and tab, read past at a line's ends
inline constexpr std::uint8_t colon = 0x82;

inline constexpr std::array<std::uint8_t, 256> character_values = [] {
    std::array<std::uint8_t, 256> v{};
    v.fill(not_a_character);
    for (std::size_t i = 0; i < alphabet.size(); ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    v[' '] = blank;
    v['\t'] = blank;
    v[static_cast<unsigned char>(frame)] = colon;
    return v;
}();

// The CRC every part of the stream is checked by: CCITT's polynomial 0x1021, from 0, as
// XMODEM takes it (the same as running the bytes and two zero bytes through it bit by bit,
// which is how the format describes it). Continues from crc.
std::uint16_t crc16(std::uint16_t crc, const unsigned char* bytes, std::size_t n);

}  // namespace binhex
