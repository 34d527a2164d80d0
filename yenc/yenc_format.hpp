// The literals of yEnc (version 1.3): its keyword lines, their fields and the byte
// arithmetic of its data lines.
#pragma once

#include <cstddef>
#include <string_view>

namespace yenc {

// Keyword lines: each word stands at the start of its line, followed by a blank (or, for
// the trailer, by the line's end).
inline constexpr std::string_view header_word = "=ybegin";
inline constexpr std::string_view part_word = "=ypart";
inline constexpr std::string_view trailer_word = "=yend";

// Fields, "key=value", separated by blanks. The name is the header's last field and runs
// to the line's end, or to a part line that a few encoders append to the header line.
inline constexpr std::string_view size_key = "size";
inline constexpr std::string_view part_key = "part";
inline constexpr std::string_view total_key = "total";
inline constexpr std::string_view begin_key = "begin";
inline constexpr std::string_view end_key = "end";
inline constexpr std::string_view part_crc_key = "pcrc32";
inline constexpr std::string_view file_crc_key = "crc32";
inline constexpr std::string_view name_field = "name=";

// Data: each byte is written as (byte + 42) mod 256; a byte that would be NUL, CR, LF or
// '=' (and, at some encoders' choice, others) is written as '=' and (byte + 42 + 64) mod 256.
inline constexpr unsigned char escape = '=';
inline constexpr unsigned char offset = 42;
inline constexpr unsigned char escape_offset = 64;

// The longest name taken from a header line.
inline constexpr std::size_t max_name = 255;

}  // namespace yenc
