#include "reencoded_cells.hpp"

#include "zarn_format.hpp"

#include <array>
#include <cstdint>

namespace dezarnx {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr int jis_side = 94;  // rows and columns of JIS X 0208, 0x21 to 0x7E

// Each cell by its Unicode code point and by its JIS X 0208 code, as its Shift-JIS
// bytes (lead << 8 | trail); 0 for everything that is no cell.
struct CellForms {
    std::array<std::uint16_t, 65536> by_code_point;
    std::array<std::uint16_t, jis_side * jis_side> by_jis_code;
};
CellForms forms;

int jis_index(unsigned row, unsigned column) { return static_cast<int>((row - 0x21) * jis_side + (column - 0x21)); }

void add(const zarn::Cell& cell) {
    const std::uint16_t sjis = static_cast<std::uint16_t>(cell.lead << 8 | cell.trail);
    forms.by_code_point[cell.code_point] = sjis;
    if (char32_t jis_form = zarn::jis_mapping_code_point(cell)) forms.by_code_point[jis_form] = sjis;
    const std::uint16_t jis = zarn::jis_code(cell);
    forms.by_jis_code[jis_index(jis >> 8, jis & 0xFF)] = sjis;
}

const CellForms& cell_forms() {
    // Built once, at the first line that needs it.
    static const bool built = [] {
        for (const auto& cell : zarn::kanji_alphabet) add(cell);
        for (const auto& cell : zarn::kana_alphabet) add(cell);
        return true;
    }();
    (void)built;
    return forms;
}

char* put(char* out, std::uint16_t sjis) {
    *out++ = static_cast<char>(sjis >> 8);
    *out++ = static_cast<char>(sjis & 0xFF);
    return out;
}

// Every cell is a character of three bytes in UTF-8: 1110xxxx 10xxxxxx 10xxxxxx. The
// marks and the lookups of the whole line are checked once, at its end.
int from_utf8(const unsigned char* p, std::size_t n, char* cells) {
    if (n % 3 != 0) return -1;
    const auto& by_code_point = cell_forms().by_code_point;
    unsigned wrong = 0;
    char* out = cells;
    for (const unsigned char* end = p + n; p < end; p += 3) {
        unsigned v = static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2];
        wrong |= (v & 0xF0C0C0) ^ 0xE08080;
        std::uint16_t sjis = by_code_point[(v >> 4 & 0xF000) | (v >> 2 & 0x0FC0) | (v & 0x3F)];
        wrong |= sjis == 0;
        out = put(out, sjis);
    }
    return wrong != 0 ? -1 : static_cast<int>(out - cells);
}

std::uint16_t cell_of_jis(unsigned row, unsigned column) {
    if (row < 0x21 || row > 0x7E || column < 0x21 || column > 0x7E) return 0;
    return cell_forms().by_jis_code[jis_index(row, column)];
}

// Two bytes a cell, each the JIS X 0208 byte with its high bit set; kana cell 4 may
// come as the JIS X 0212 form of FULLWIDTH TILDE.
int from_euc_jp(const unsigned char* p, std::size_t n, char* cells) {
    constexpr unsigned char single_shift_3 = 0x8F;
    constexpr unsigned tilde_row = zarn::jis_x0212_tilde_code >> 8 | 0x80;
    constexpr unsigned tilde_column = (zarn::jis_x0212_tilde_code & 0xFF) | 0x80;
    static const std::uint16_t tilde = [] {
        for (const auto& cell : zarn::kana_alphabet) {
            if (cell.code_point == zarn::jis_x0212_tilde) return static_cast<std::uint16_t>(cell.lead << 8 | cell.trail);
        }
        return std::uint16_t{0};
    }();
    char* out = cells;
    for (const unsigned char* end = p + n; p < end;) {
        std::uint16_t sjis;
        if (p[0] == single_shift_3) {
            if (end - p < 3 || p[1] != tilde_row || p[2] != tilde_column) return -1;
            sjis = tilde;
            p += 3;
        } else {
            if (end - p < 2 || p[0] < 0xA1 || p[1] < 0xA1) return -1;
            sjis = cell_of_jis(p[0] & 0x7Fu, p[1] & 0x7Fu);
            p += 2;
        }
        if (sjis == 0) return -1;
        out = put(out, sjis);
    }
    return static_cast<int>(out - cells);
}

// ESC $ B (or the older ESC $ @), the codes, then ESC ( B or ESC ( J or the line's end.
int from_iso_2022_jp(const unsigned char* p, std::size_t n, char* cells) {
    if (n < 3 || p[0] != escape || p[1] != '$' || (p[2] != 'B' && p[2] != '@')) return -1;
    p += 3;
    n -= 3;
    if (n >= 3 && p[n - 3] == escape && p[n - 2] == '(' && (p[n - 1] == 'B' || p[n - 1] == 'J')) n -= 3;
    if (n % 2 != 0) return -1;
    char* out = cells;
    for (const unsigned char* end = p + n; p < end; p += 2) {
        std::uint16_t sjis = cell_of_jis(p[0], p[1]);
        if (sjis == 0) return -1;
        out = put(out, sjis);
    }
    return static_cast<int>(out - cells);
}

}  // namespace

int shift_jis_cells(const char* line, std::size_t length, char* cells) {
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    if (length == 0) return -1;
    if (p[0] == escape) return from_iso_2022_jp(p, length, cells);
    int n = from_utf8(p, length, cells);
    return n >= 0 ? n : from_euc_jp(p, length, cells);
}

}  // namespace dezarnx
