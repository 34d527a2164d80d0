// The lines of zarn text around the cells: the header line that names a file and its
// type, the body lines' lengths, the trailer, and the line end. Every literal of the
// format is spelled here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn {

// Encoding types, kept as the numbers the programs use.
inline constexpr std::int16_t type_4649 = 4649;
inline constexpr std::int16_t type_86 = 86;
inline constexpr std::int16_t type_24 = 24;

// "begin", a blank, the token, a blank, the name.
inline constexpr std::string_view header_begin = "begin ";
inline constexpr std::string_view token_4649 = "4649";
inline constexpr std::string_view token_86 = "86~";
inline constexpr std::string_view token_24 = "24~";
inline constexpr char token_end = ' ';

// The token of a type; any type other than 4649 and 24 is 86~, as the encoder treats it.
constexpr std::string_view header_token(std::int16_t type) {
    return type == type_4649 ? token_4649 : type == type_24 ? token_24 : token_86;
}

// Where the name starts in a header line of the type written with single blanks.
constexpr std::size_t header_name_start(std::int16_t type) {
    return header_begin.size() + header_token(type).size() + 1;
}

// The trailer's lines, without line ends.
inline constexpr std::string_view end_of_body_line = "``";
inline constexpr std::string_view end_line = "end";
inline constexpr std::string_view size_prefix = "size ";
inline constexpr std::string_view cut_line = "END--cut here--cut here";

// Zarn text ends every line with CR LF.
inline constexpr std::string_view line_end = "\r\n";

// A body line holds at most this many bytes before its line end; a unit is never split,
// so a new line starts before a unit once the line holds more than 71 bytes.
inline constexpr int max_body_line = 72;
inline constexpr int pair_unit_bytes = 4;    // 4649, 24~: one input byte
inline constexpr int group_unit_bytes = 8;   // 86~: three input bytes (6 or 4 for a short last group)
inline constexpr int group_bytes = 3;        // the input bytes of a whole group
// The units of a full body line, and the input bytes they carry.
inline constexpr int pair_units_per_line = max_body_line / pair_unit_bytes;         // 18
inline constexpr int group_units_per_line = max_body_line / group_unit_bytes;       // 9
inline constexpr int pair_bytes_per_line = pair_units_per_line;                     // 18
inline constexpr int group_bytes_per_line = group_units_per_line * group_bytes;     // 27

// The number of a size line, from the text after "size " (and dezarnx's strip level from
// its option): blanks and tabs skipped, one sign, then the digits up to the first other
// byte, taken modulo 2^32. No digit gives 0.
constexpr std::uint32_t leading_number(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    return negative ? 0u - value : value;
}

// Where the number leading_number reads ends.
constexpr const char* after_leading_number(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '-' || *p == '+') ++p;
    while (*p >= '0' && *p <= '9') ++p;
    return p;
}

// A size line may state the CRC-32 of the file after its count, where every reader of
// the count stops: "size 3 crc32 352441c2".
inline constexpr std::string_view checksum_word = "crc32";

// The CRC-32 stated by the text after a size line's count: blanks or tabs, the word,
// blanks or tabs, eight hexadecimal digits, then the end of the line or a blank. Nothing
// when the text states none.
constexpr std::optional<std::uint32_t> stated_checksum(std::string_view after_count) {
    std::size_t i = 0;
    auto blanks = [&] {
        const std::size_t start = i;
        while (i < after_count.size() && (after_count[i] == ' ' || after_count[i] == '\t')) ++i;
        return i > start;
    };
    if (!blanks() || after_count.substr(i, checksum_word.size()) != checksum_word) return std::nullopt;
    i += checksum_word.size();
    if (!blanks() || after_count.size() - i < 8) return std::nullopt;
    std::uint32_t crc = 0;
    for (const std::size_t end = i + 8; i < end; ++i) {
        const char c = after_count[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        crc = crc << 4 | static_cast<std::uint32_t>(digit);
    }
    if (i < after_count.size() && after_count[i] != ' ' && after_count[i] != '\t' && after_count[i] != '\r' &&
        after_count[i] != '\n')
        return std::nullopt;
    return crc;
}

}  // namespace zarn
