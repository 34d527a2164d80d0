// One body line of xxencode to bytes, and the choice, once a file, between uuencode and
// xxencode for a file whose header line is uuencode's: both share that header, so the
// body tells them apart.
#pragma once

#include "xx_format.hpp"

#include <cstddef>
#include <cstdint>

namespace xxencode {

// out needs room for the groups of the longest line and four bytes more.
inline constexpr std::size_t out_room = 3 * ((max_line_bytes + 2) / 3) + 4;

// The bytes of one body line, its line end removed, framed as uuencode frames it: a length
// character n, then (n + 2) / 3 groups of four characters, then the line's end (a NUL, CR
// or LF ends it too, as in uuencode). Returns n, or -1 when the line is no xx line. All three bytes of
// the last group are stored.
int decode_xx_line(const char* line, std::size_t length, unsigned char* out);

// The groups of a line, four characters for three bytes each: false when a byte is no xx
// character. out has room for three bytes a group and four more (simd::group_slack).
bool decode_xx_groups(const unsigned char* p, std::size_t groups, unsigned char* out);

// Which of the two a file framed as uuencode turns out to be.
enum class Family : std::uint8_t { undecided, uuencode, xxencode };

// One body line of such a file. While the family is undecided, a line that the uuencode
// rule accepts makes the file uuencode (so a line valid in both is uuencode), else one
// that the xx rule accepts makes it xxencode; a line refused by both decides nothing.
// Once decided, only that family's rule is used. decode_uu(line, length, out) is the
// uuencode rule with its own per-file state; it must leave that state unchanged on a line
// it refuses. Returns the bytes of the line, or -1.
template <typename DecodeUu>
int decode_uu_or_xx_line(Family& family, DecodeUu&& decode_uu, const char* line, std::size_t length, unsigned char* out) {
    switch (family) {
    case Family::uuencode: return decode_uu(line, length, out);
    case Family::xxencode: return decode_xx_line(line, length, out);
    case Family::undecided: break;
    }
    if (int n = decode_uu(line, length, out); n >= 0) {
        family = Family::uuencode;
        return n;
    }
    const int n = decode_xx_line(line, length, out);
    if (n >= 0) family = Family::xxencode;
    return n;
}

}  // namespace xxencode
