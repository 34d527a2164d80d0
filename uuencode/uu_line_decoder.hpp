// One body line of uuencode to bytes: a length character, groups of four code characters
// for three bytes, and a trailing mark that the first accepted line of a file decides.
#pragma once

#include "uu_format.hpp"

#include <cstddef>
#include <cstdint>

namespace uuencode {

// The trailing mark of the lines of one file. The first accepted line decides; a reader
// starts every file undecided.
enum class UuCheckMode : std::int8_t {
    undecided = -1,
    none = 0,
    check_character = 1,   // a code character worth one of the line's two sums
    sequence_letter = 2,   // a lower-case letter
};

// The result of a line that is no uuencode line.
inline constexpr int line_refused = -1;

// The bytes of one body line (its line end removed): their number, or line_refused. The
// line is length bytes long and may hold NUL bytes: one after the groups ends the line as
// a CR does. Nothing past the length is read; out has room for three bytes a group and
// four more. The line is decoded by the mark uu_check_mode asks for, and an accepted line
// decides a mode still undecided.
int decode_uu_line(const char* line, std::size_t length, unsigned char* out, UuCheckMode& uu_check_mode);

// The groups of a uuencode line, four code characters for three bytes each, all three
// stored: false when a byte is no code character. out has room for three bytes a group
// and four more (simd::group_slack).
bool decode_uu_groups(const unsigned char* p, std::size_t groups, unsigned char* out);

// The framing of a body line, which xxencode shares with uuencode in its own characters: a
// length character worth n, then the groups of n bytes, (n + 2) / 3 of four characters.
constexpr std::size_t framed_groups(int n) { return static_cast<std::size_t>(n + 2) / 3; }

// The length character and the groups of a line so framed, in the characters of the
// alphabet, their bytes into out (all three of the last group, with the room
// decode_uu_groups needs): n, or line_refused when the line is shorter or a byte of them is
// no character. What follows the groups is the caller's rule.
int decode_framed_groups(const simd::SixBitAlphabet& alphabet, const char* line, std::size_t length, unsigned char* out);

}  // namespace uuencode
