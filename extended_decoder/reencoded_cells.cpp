#include "reencoded_cells.hpp"

#include "alphabets.hpp"
#include "reencoded_forms.hpp"

#include <array>

namespace dezarnx {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr std::size_t jis_side = 94;  // rows and columns of JIS X 0208, 0x21 to 0x7E

// The value of each cell by its UTF-8 bytes and by its JIS X 0208 code; -1 for
// everything that is no cell. Every cell is a character of three bytes in UTF-8, and
// the cells' first two bytes take few values: those two pick a row (row 0 holds no
// cell) and the third byte the value in it, so a wrong byte anywhere finds -1.
constexpr unsigned utf8_prefix(char32_t code_point) {
    // Every cell lies between U+0800 and U+FFFF.
    return (0xE0 | code_point >> 12) << 8 | (0x80 | (code_point >> 6 & 0x3F));
}

// The rows the cells need: row 0, and one for each first two bytes of a cell's forms.
constexpr int rows_needed() {
    std::array<unsigned, 2 * std::size_t{zarn::kanji_cell_count + zarn::kana_cell_count}> seen{};
    std::size_t n = 0;
    auto note = [&](char32_t cp) {
        unsigned prefix = utf8_prefix(cp);
        for (std::size_t i = 0; i < n; ++i) {
            if (seen[i] == prefix) return;
        }
        seen[n++] = prefix;
    };
    for (const auto& cell : zarn::kanji_alphabet) note(cell.code_point);
    for (const auto& cell : zarn::kana_alphabet) {
        note(cell.code_point);
        if (char32_t jis_form = zarn::jis_mapping_code_point(cell)) note(jis_form);
    }
    return static_cast<int>(n) + 1;
}
constexpr int utf8_rows = rows_needed();

struct CellForms {
    std::array<std::uint8_t, 65536> utf8_row;
    std::array<std::array<std::int8_t, 256>, utf8_rows> utf8_value;
    int rows_used;
    std::array<std::int8_t, jis_side * jis_side> by_jis_code;
    std::int8_t tilde;  // the kana cell FULLWIDTH TILDE is, for its JIS X 0212 form
};
CellForms forms;

std::size_t jis_index(unsigned row, unsigned column) { return (row - 0x21) * jis_side + (column - 0x21); }

void add_utf8(char32_t code_point, std::int8_t value) {
    std::uint8_t& row = forms.utf8_row[utf8_prefix(code_point)];
    if (row == 0) row = static_cast<std::uint8_t>(forms.rows_used++);
    forms.utf8_value[row][0x80 | (code_point & 0x3F)] = value;
}

void add(const zarn::Cell& cell, int value) {
    const auto v = static_cast<std::int8_t>(value);
    add_utf8(cell.code_point, v);
    if (char32_t jis_form = zarn::jis_mapping_code_point(cell)) add_utf8(jis_form, v);
    const std::uint16_t jis = zarn::jis_code(cell);
    forms.by_jis_code[jis_index(jis >> 8, jis & 0xFF)] = v;
    if (cell.code_point == zarn::jis_x0212_tilde) forms.tilde = v;
}

const CellForms& cell_forms() {
    // Built once, at the first line that needs it, with the values of the cell table.
    static const bool built = [] {
        for (auto& row : forms.utf8_value) row.fill(-1);
        forms.rows_used = 1;
        forms.by_jis_code.fill(-1);
        forms.tilde = -1;
        for (std::size_t v = 0; v < zarn::kanji_alphabet.size(); ++v) add(zarn::kanji_alphabet[v], static_cast<int>(v));
        for (std::size_t v = 0; v < zarn::kana_alphabet.size(); ++v) add(zarn::kana_alphabet[v], static_cast<int>(v));
        return true;
    }();
    (void)built;
    return forms;
}

int from_utf8(const unsigned char* p, std::size_t n, std::int8_t* values) {
    if (n % 3 != 0) return -1;
    const CellForms& f = cell_forms();
    int missing = 0;
    std::int8_t* out = values;
    for (const unsigned char* end = p + n; p < end; p += 3) {
        std::int8_t value = f.utf8_value[f.utf8_row[static_cast<std::size_t>(p[0]) << 8 | p[1]]][p[2]];
        missing |= value;
        *out++ = value;
    }
    return missing < 0 ? -1 : static_cast<int>(out - values);
}

std::int8_t cell_of_jis(unsigned row, unsigned column) {
    if (row < 0x21 || row > 0x7E || column < 0x21 || column > 0x7E) return -1;
    return cell_forms().by_jis_code[jis_index(row, column)];
}

// Two bytes a cell, each the JIS X 0208 byte with its high bit set; kana cell 4 may
// come as the JIS X 0212 form of FULLWIDTH TILDE.
int from_euc_jp(const unsigned char* p, std::size_t n, std::int8_t* values) {
    constexpr unsigned char single_shift_3 = 0x8F;
    constexpr unsigned tilde_row = zarn::jis_x0212_tilde_code >> 8 | 0x80;
    constexpr unsigned tilde_column = (zarn::jis_x0212_tilde_code & 0xFF) | 0x80;
    std::int8_t* out = values;
    for (const unsigned char* end = p + n; p < end;) {
        std::int8_t value;
        if (p[0] == single_shift_3) {
            if (end - p < 3 || p[1] != tilde_row || p[2] != tilde_column) return -1;
            value = cell_forms().tilde;
            p += 3;
        } else {
            if (end - p < 2 || p[0] < 0xA1 || p[1] < 0xA1) return -1;
            value = cell_of_jis(p[0] & 0x7Fu, p[1] & 0x7Fu);
            p += 2;
        }
        if (value < 0) return -1;
        *out++ = value;
    }
    return static_cast<int>(out - values);
}

// ESC $ B (or the older ESC $ @), the codes, then ESC ( B or ESC ( J or the line's end.
int from_iso_2022_jp(const unsigned char* p, std::size_t n, std::int8_t* values) {
    if (n < 3 || p[0] != escape || p[1] != '$' || (p[2] != 'B' && p[2] != '@')) return -1;
    p += 3;
    n -= 3;
    if (n >= 3 && p[n - 3] == escape && p[n - 2] == '(' && (p[n - 1] == 'B' || p[n - 1] == 'J')) n -= 3;
    if (n % 2 != 0) return -1;
    std::int8_t* out = values;
    for (const unsigned char* end = p + n; p < end; p += 2) {
        std::int8_t value = cell_of_jis(p[0], p[1]);
        if (value < 0) return -1;
        *out++ = value;
    }
    return static_cast<int>(out - values);
}

}  // namespace

int reencoded_cell_values(const char* line, std::size_t length, std::int8_t* values, Reencoding* found) {
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    if (length == 0) return -1;
    Reencoding encoding = Reencoding::iso_2022_jp;
    int n = -1;
    if (p[0] == escape) {
        n = from_iso_2022_jp(p, length, values);
    } else if ((n = from_utf8(p, length, values)) >= 0) {
        encoding = Reencoding::utf8;
    } else {
        n = from_euc_jp(p, length, values);
        encoding = Reencoding::euc_jp;
    }
    if (n >= 0 && found != nullptr) *found = encoding;
    return n;
}

}  // namespace dezarnx
