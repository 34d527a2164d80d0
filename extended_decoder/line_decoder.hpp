// One body line of an encoded file to bytes: zarn text as two cells a byte (4649, 24~)
// or four cells for three bytes (86~), and uuencode by its own decoder. The cells of both alphabets are known
// at once, so the header selects only the packing.
#pragma once

#include "uu_line_decoder.hpp"

#include <cstddef>
#include <cstdint>

namespace dezarnx {

// Decode types, as the header line selects them; the numbers are what messages show.
enum class DecodeType {
    uuencode = 1,  // an octal mode
    pairs = 2,     // "4649 " or "24~ ": two cells for one byte
    groups = 3,    // "86~ ": four cells for three bytes
};

// uuencode's lines have their own decoder; a file's check mode goes with it.
using uuencode::UuCheckMode;
using uuencode::decode_uu_line;
using uuencode::decode_uu_groups;

// The results of a line that gives no bytes.
inline constexpr int line_refused = uuencode::line_refused;  // no valid body line of its type
inline constexpr int unknown_type = -2;   // a decode type that correct code never passes

// The bytes of one body line (its line end removed) of the given type: their number, or
// line_refused (out then holds nothing usable), or unknown_type. The line is length bytes
// long and may hold NUL bytes: no cell holds one, and in uuencode one ends the line as a
// CR does. Nothing past the length is read; out has room for decoded_line_size bytes, of
// which a few past the result may be written. A uuencode line is decoded by the mark
// uu_check_mode asks for, and an accepted line decides a mode still undecided.
int xdecode(DecodeType type, const char* line, std::size_t length, unsigned char* out, UuCheckMode& uu_check_mode);

int decode_pairs(const char* line, std::size_t length, unsigned char* out);
int decode_groups(const char* line, std::size_t length, unsigned char* out);
// The rule of pairs or groups over cells already looked up (count values of 0 to 69, or
// -1 for a character that is no cell): the same results as decode_pairs and decode_groups
// give for a line of those cells.
int decode_cell_values(DecodeType type, const std::int8_t* values, std::size_t count, unsigned char* out);

}  // namespace dezarnx
