// Zarn text: the alphabets, the literals and the packing rules, defined once for all
// three programs. Cells are byte pairs; nothing here converts or normalises them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

namespace zarn {

// One cell: a two-byte Shift-JIS character of JIS X 0208, lead byte first. The code
// point is how code page 932 shows it; it is for display and for recognising text that
// has been re-encoded, never for comparing cells.
struct Cell {
    unsigned char lead;
    unsigned char trail;
    char32_t code_point;
};

inline constexpr int cell_values = 64;        // cell numbers that carry six bits
inline constexpr int kanji_cell_count = 70;   // 64 to 69 complete the table, carry nothing
inline constexpr int kana_cell_count = 64;

// Types 4649 and 86~. Cell number = index.
inline constexpr std::array<Cell, kanji_cell_count> kanji_alphabet = {{
    {0x88, 0xB1, U'鯵'}, {0x88, 0xBC, U'鮎'}, {0x88, 0xF1, U'鰯'}, {0x89, 0x56, U'鰻'},
    {0x8A, 0x82, U'鰍'}, {0x8A, 0x8F, U'鰹'}, {0x8B, 0x9B, U'魚'}, {0x8C, 0x7E, U'鯨'},
    {0x8C, 0xEF, U'鯉'}, {0x8D, 0xF8, U'鮭'}, {0x8E, 0x49, U'鯖'}, {0x8E, 0x4C, U'鮫'},
    {0x91, 0xE2, U'鯛'}, {0x92, 0x4C, U'鱈'}, {0x95, 0x68, U'鰭'}, {0x95, 0xA9, U'鮒'},
    {0x96, 0x8E, U'鮪'}, {0x96, 0x90, U'鱒'}, {0x98, 0x6B, U'鰐'}, {0xE9, 0xB5, U'魴'},
    {0xE9, 0xB6, U'鮓'}, {0xE9, 0xB7, U'鮃'}, {0xE9, 0xB8, U'鮑'}, {0xE9, 0xB9, U'鮖'},
    {0xE9, 0xBA, U'鮗'}, {0xE9, 0xBB, U'鮟'}, {0xE9, 0xBC, U'鮠'}, {0xE9, 0xBD, U'鮨'},
    {0xE9, 0xBE, U'鮴'}, {0xE9, 0xBF, U'鯀'}, {0xE9, 0xC0, U'鯊'}, {0xE9, 0xC1, U'鮹'},
    {0xE9, 0xC2, U'鯆'}, {0xE9, 0xC3, U'鯏'}, {0xE9, 0xC4, U'鯑'}, {0xE9, 0xC5, U'鯒'},
    {0xE9, 0xC6, U'鯣'}, {0xE9, 0xC7, U'鯢'}, {0xE9, 0xC8, U'鯤'}, {0xE9, 0xC9, U'鯔'},
    {0xE9, 0xCA, U'鯡'}, {0xE9, 0xCB, U'鰺'}, {0xE9, 0xCC, U'鯲'}, {0xE9, 0xCD, U'鯱'},
    {0xE9, 0xCE, U'鯰'}, {0xE9, 0xCF, U'鰕'}, {0xE9, 0xD0, U'鰔'}, {0xE9, 0xD1, U'鰉'},
    {0xE9, 0xD2, U'鰓'}, {0xE9, 0xD3, U'鰌'}, {0xE9, 0xD4, U'鰆'}, {0xE9, 0xD5, U'鰈'},
    {0xE9, 0xD6, U'鰒'}, {0xE9, 0xD7, U'鰊'}, {0xE9, 0xD8, U'鰄'}, {0xE9, 0xD9, U'鰮'},
    {0xE9, 0xDA, U'鰛'}, {0xE9, 0xDB, U'鰥'}, {0xE9, 0xDC, U'鰤'}, {0xE9, 0xDD, U'鰡'},
    {0xE9, 0xDE, U'鰰'}, {0xE9, 0xDF, U'鱇'}, {0xE9, 0xE0, U'鰲'}, {0xE9, 0xE1, U'鱆'},
    {0xE9, 0xE2, U'鰾'}, {0xE9, 0xE3, U'鱚'}, {0xE9, 0xE4, U'鱠'}, {0xE9, 0xE5, U'鱧'},
    {0xE9, 0xE6, U'鱶'}, {0xE9, 0xE7, U'鱸'},
}};

// Type 24~: seven symbols, the 46 katakana, nine small katakana, the two sound marks.
// Cell 4 (81 60) shows as U+FF5E here and as U+301C under the JIS X 0208 mapping.
inline constexpr std::array<Cell, kana_cell_count> kana_alphabet = {{
    {0x81, 0x8F, U'￥'}, {0x81, 0x90, U'＄'}, {0x81, 0x89, U'♂'}, {0x81, 0x8A, U'♀'},
    {0x81, 0x60, U'～'}, {0x81, 0x5B, U'ー'}, {0x81, 0x45, U'・'}, {0x83, 0x41, U'ア'},
    {0x83, 0x43, U'イ'}, {0x83, 0x45, U'ウ'}, {0x83, 0x47, U'エ'}, {0x83, 0x49, U'オ'},
    {0x83, 0x4A, U'カ'}, {0x83, 0x4C, U'キ'}, {0x83, 0x4E, U'ク'}, {0x83, 0x50, U'ケ'},
    {0x83, 0x52, U'コ'}, {0x83, 0x54, U'サ'}, {0x83, 0x56, U'シ'}, {0x83, 0x58, U'ス'},
    {0x83, 0x5A, U'セ'}, {0x83, 0x5C, U'ソ'}, {0x83, 0x5E, U'タ'}, {0x83, 0x60, U'チ'},
    {0x83, 0x63, U'ツ'}, {0x83, 0x65, U'テ'}, {0x83, 0x67, U'ト'}, {0x83, 0x69, U'ナ'},
    {0x83, 0x6A, U'ニ'}, {0x83, 0x6B, U'ヌ'}, {0x83, 0x6C, U'ネ'}, {0x83, 0x6D, U'ノ'},
    {0x83, 0x6E, U'ハ'}, {0x83, 0x71, U'ヒ'}, {0x83, 0x74, U'フ'}, {0x83, 0x77, U'ヘ'},
    {0x83, 0x7A, U'ホ'}, {0x83, 0x7D, U'マ'}, {0x83, 0x7E, U'ミ'}, {0x83, 0x80, U'ム'},
    {0x83, 0x81, U'メ'}, {0x83, 0x82, U'モ'}, {0x83, 0x84, U'ヤ'}, {0x83, 0x86, U'ユ'},
    {0x83, 0x88, U'ヨ'}, {0x83, 0x89, U'ラ'}, {0x83, 0x8A, U'リ'}, {0x83, 0x8B, U'ル'},
    {0x83, 0x8C, U'レ'}, {0x83, 0x8D, U'ロ'}, {0x83, 0x8F, U'ワ'}, {0x83, 0x92, U'ヲ'},
    {0x83, 0x93, U'ン'}, {0x83, 0x40, U'ァ'}, {0x83, 0x42, U'ィ'}, {0x83, 0x44, U'ゥ'},
    {0x83, 0x46, U'ェ'}, {0x83, 0x48, U'ォ'}, {0x83, 0x62, U'ッ'}, {0x83, 0x83, U'ャ'},
    {0x83, 0x85, U'ュ'}, {0x83, 0x87, U'ョ'}, {0x81, 0x4A, U'゛'}, {0x81, 0x4B, U'゜'},
}};

// Encoding types, kept as the numbers the programs use.
inline constexpr std::int16_t type_4649 = 4649;
inline constexpr std::int16_t type_86 = 86;
inline constexpr std::int16_t type_24 = 24;

// "begin", a blank, the token, a blank, the name.
inline constexpr std::string_view header_begin = "begin ";
inline constexpr std::string_view token_4649 = "4649";
inline constexpr std::string_view token_86 = "86~";
inline constexpr std::string_view token_24 = "24~";

// The token of a type; any type other than 4649 and 24 is 86~, as the encoder treats it.
constexpr std::string_view header_token(std::int16_t type) {
    return type == type_4649 ? token_4649 : type == type_24 ? token_24 : token_86;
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
inline constexpr int pair_bytes_per_line = max_body_line / pair_unit_bytes;        // 18
inline constexpr int group_bytes_per_line = max_body_line / group_unit_bytes * 3;  // 27

// Packing of 4649 and 24~: one byte to two cell numbers.
struct PairCells { int first, second; };
constexpr PairCells pack_pair(unsigned char b) { return {b >> 6, b & 63}; }
// Only the low two bits of the first cell count.
constexpr unsigned char unpack_pair(int first, int second) {
    return static_cast<unsigned char>(((first & 3) << 6) | second);
}

// Packing of 86~: three bytes to four cell numbers, Base64's bit grouping. A last group of
// one byte uses c0 and c1, of two bytes c0, c1 and c2; the filling bits are zero.
struct GroupCells { int c0, c1, c2, c3; };
constexpr GroupCells pack_group(unsigned char b0, unsigned char b1, unsigned char b2) {
    return {b0 >> 2, ((b0 & 3) << 4) | (b1 >> 4), ((b1 & 15) << 2) | (b2 >> 6), b2 & 63};
}
constexpr unsigned char unpack_b0(int c0, int c1) {
    return static_cast<unsigned char>((c0 << 2) | (c1 >> 4));
}
constexpr unsigned char unpack_b1(int c1, int c2) {
    return static_cast<unsigned char>(((c1 & 15) << 4) | (c2 >> 2));
}
constexpr unsigned char unpack_b2(int c2, int c3) {
    return static_cast<unsigned char>(((c2 & 3) << 6) | c3);
}

// The other forms a cell takes when mail re-encodes zarn text, derived from the cells
// above. Every cell is a character of JIS X 0208, so each has a row-and-column code
// there (0x2121 to 0x7E7E), from which EUC-JP (each byte + 0x80) and ISO-2022-JP (the
// code itself after ESC $ B) follow.
constexpr std::uint16_t jis_code(const Cell& cell) {
    unsigned row = (cell.lead - (cell.lead <= 0x9F ? 0x70u : 0xB0u)) << 1;
    unsigned column;
    if (cell.trail < 0x9F) {
        row -= 1;
        column = cell.trail - (cell.trail >= 0x80 ? 0x20u : 0x1Fu);
    } else {
        column = cell.trail - 0x7Eu;
    }
    return static_cast<std::uint16_t>(row << 8 | column);
}

// In Unicode a cell is the character code page 932 shows (code_point), or, where that
// page departs from the JIS X 0208 mapping, the character of that mapping: of the cells
// only kana cell 4, FULLWIDTH TILDE there and WAVE DASH here. 0 when both agree.
constexpr char32_t jis_mapping_code_point(const Cell& cell) {
    struct Departure { char32_t cp932, jis; };
    constexpr Departure departures[] = {
        {U'\uFF5E', U'\u301C'}, {U'\u2225', U'\u2016'}, {U'\uFF0D', U'\u2212'},
        {U'\uFFE0', U'\u00A2'}, {U'\uFFE1', U'\u00A3'}, {U'\uFFE2', U'\u00AC'},
    };
    for (const auto& d : departures) {
        if (d.cp932 == cell.code_point) return d.jis;
    }
    return 0;
}

// FULLWIDTH TILDE, the code page 932 form of kana cell 4, has no place of its own in JIS
// X 0208; EUC-JP converters that keep it write it in JIS X 0212 (0x2237, the bytes 8F
// A2 B7). The one cell that takes such a form.
inline constexpr char32_t jis_x0212_tilde = U'\uFF5E';
inline constexpr std::uint16_t jis_x0212_tilde_code = 0x2237;

// From a cell's two bytes to its value, built once from the alphabets above: one table
// entry per byte pair, -1 for a pair that is no cell of the set the table was built for.
class CellLookup {
public:
    int value(unsigned char lead, unsigned char trail) const {
        return values_[static_cast<unsigned>(lead) << 8 | trail];
    }
    // The table itself, for loops that index it directly.
    const std::int8_t* table() const { return values_.data(); }

private:
    friend const CellLookup& kanji_lookup();
    friend const CellLookup& kana_lookup();
    friend const CellLookup& combined_lookup();
    // The first kanji_cells cells of the kanji alphabet and kana_cells of the kana.
    CellLookup(int kanji_cells, int kana_cells);
    void add(const Cell& cell, int value);
    std::array<std::int8_t, 65536> values_;
};

// 86~ a whole group at a time. For each of the four places of a group and every two
// bytes, the bits that a cell of value 0 to 63 there adds to the group's three bytes, and
// in the fourth byte a mark for its place: a pair that is no such cell adds nothing, so
// the four marks are all there only when all four cells are. Built once for a set of
// cells, as a static object (its tables start zero and only the cells' entries are set).
class GroupDecoder {
public:
    // The group of four cells at p (eight bytes): complete() tells whether all four are
    // cells of values 0 to 63; then the word's first three bytes in memory are the
    // group's three bytes, and the fourth byte may be overwritten.
    std::uint32_t group(const unsigned char* p) const {
        return place_[0][pair(p)] | place_[1][pair(p + 2)] | place_[2][pair(p + 4)] | place_[3][pair(p + 6)];
    }
    static bool complete(std::uint32_t group) { return (group & all_marks) == all_marks; }

private:
    friend const GroupDecoder& kanji_groups();
    friend const GroupDecoder& combined_groups();
    explicit GroupDecoder(const CellLookup& cells);
    static unsigned pair(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }
    // The four marks, in the word's fourth byte in memory.
    static constexpr std::uint32_t all_marks = std::endian::native == std::endian::little ? 0x0F000000u : 0x0Fu;
    std::uint32_t place_[4][65536];
};

// Kanji cells 0-63 (the basic decoder's view of 4649 and 86~ text).
const CellLookup& kanji_lookup();
// Kana cells 0-63 (type 24~).
const CellLookup& kana_lookup();
// Both alphabets at once, kanji cells 0-69 with their values 0-69 and kana 0-63: the
// extended decoder's view, where the header selects only the packing.
const CellLookup& combined_lookup();

// Whole 86~ groups of kanji cells 0-63, and of the cells 0-63 of both alphabets.
const GroupDecoder& kanji_groups();
const GroupDecoder& combined_groups();

}  // namespace zarn
