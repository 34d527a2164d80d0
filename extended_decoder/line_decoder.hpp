// One body line of an encoded file to bytes: uuencode, and zarn text as two cells a byte
// (4649, 24~) or four cells for three bytes (86~). The cells of both alphabets are known
// at once, so the header selects only the packing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zarn_format.hpp"

namespace dezarnx {

// Decode types, as the header line selects them.
inline constexpr int type_uu = 1;      // an octal mode: uuencode
inline constexpr int type_pairs = 2;   // "4649 " or "24~ ": two cells for one byte
inline constexpr int type_quads = 3;   // "86~ ": four cells for three bytes

// One cell with its value: the cell's two bytes and a NUL.
struct CellRecord {
    char cell[3];
    std::int16_t value;
};

inline constexpr int cell_records = zarn::kanji_cell_count + zarn::kana_cell_count;  // 134

// The kanji alphabet's 70 cells with the values 0-69, then the kana alphabet's 64 with
// 0-63, then an end record without a cell and the value 255.
inline constexpr std::array<CellRecord, cell_records + 1> cell_table = [] {
    std::array<CellRecord, cell_records + 1> t{};
    int i = 0;
    auto add = [&](const zarn::Cell& c, int value) {
        t[i++] = {{static_cast<char>(c.lead), static_cast<char>(c.trail), '\0'}, static_cast<std::int16_t>(value)};
    };
    for (int v = 0; v < zarn::kanji_cell_count; ++v) add(zarn::kanji_alphabet[v], v);
    for (int v = 0; v < zarn::kana_cell_count; ++v) add(zarn::kana_alphabet[v], v);
    t[i] = {{'\0', '\0', '\0'}, 255};
    return t;
}();

// Makes the lookup behind cell_value ready; called once, before the first line.
void build_cell_index();

// The value (0 to 69) of the cell made of the two bytes, or -1.
int cell_value(unsigned char first, unsigned char second);

// Receives the bytes of one line; a line of 255 bytes gives at most 95.
inline constexpr std::size_t decoded_line_size = 256;
extern unsigned char decoded_line[decoded_line_size];

// The trailing mark of the uuencode lines of the file under way: -1 not decided yet,
// 0 none, 1 a check character, 2 a lower-case sequence letter. The scanner sets -1 at
// every header line; the first accepted line decides.
extern std::int16_t uu_check_mode;

// The bytes of one body line (its line end removed) of the given type: their number, or
// -1 when the line is no valid body line of that type (out then holds nothing usable).
// A type other than 1 to 3 ends the run. The line is length bytes long and may hold NUL
// bytes: no cell holds one, and in uuencode one ends the line as a CR does. Nothing past
// the length is read; out has room for decoded_line_size bytes, of which a few past the
// result may be written.
int xdecode(int type, const char* line, std::size_t length, unsigned char* out);

int decode_pairs(const char* line, std::size_t length, unsigned char* out);
int decode_quads(const char* line, std::size_t length, unsigned char* out);
// The rule of type 2 or 3 over cells already looked up (count values of 0 to 69, or -1
// for a character that is no cell): the same results as decode_pairs and decode_quads
// give for a line of those cells.
int decode_cell_values(int type, const std::int8_t* values, std::size_t count, unsigned char* out);
int decode_uu_line(const char* line, std::size_t length, unsigned char* out);

// The groups of a uuencode line, four code characters for three bytes each, all three
// stored: false when a byte is no code character. out has room for three bytes a group
// and four more. decode_uu_groups takes the fastest way the processor offers, each way
// giving the bytes of the plain one.
bool decode_uu_groups(const unsigned char* p, std::size_t groups, unsigned char* out);
bool decode_uu_groups_plain(const unsigned char* p, std::size_t groups, unsigned char* out);

}  // namespace dezarnx
