#include "reencoded_lines.hpp"

#include "alphabets.hpp"
#include "reencoded_forms.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace dezarn {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr std::size_t jis_side = 94;  // rows and columns of JIS X 0208, 0x21 to 0x7E
constexpr std::uint8_t no_cell = 0xFF;
// Cells by number: the kanji alphabet's 70, then the kana alphabet's 64.
constexpr std::size_t cell_count = zarn::kanji_cell_count + zarn::kana_cell_count;

const zarn::Cell& cell_of(std::size_t id) {
    return id < zarn::kanji_alphabet.size() ? zarn::kanji_alphabet[id] : zarn::kana_alphabet[id - zarn::kanji_alphabet.size()];
}

// Every cell is a character of three bytes in UTF-8, and the cells' first two bytes take
// few values: those two pick a row (row 0 holds no cell), the third byte the cell (a
// byte that continues no character finds none).
constexpr unsigned utf8_prefix(char32_t c) { return (0xE0 | c >> 12) << 8 | (0x80 | (c >> 6 & 0x3F)); }

struct CellForms {
    std::array<std::uint8_t, 65536> utf8_row{};
    std::array<std::array<std::uint8_t, 256>, 16> utf8_cell{};
    std::uint8_t rows_used = 1;
    std::array<std::uint8_t, jis_side * jis_side> by_jis_code{};
    std::uint8_t tilde = no_cell;  // FULLWIDTH TILDE's cell, for its JIS X 0212 form in EUC-JP
};

std::size_t jis_index(unsigned row, unsigned column) { return (row - 0x21) * jis_side + (column - 0x21); }

void add_utf8(CellForms& f, char32_t c, std::uint8_t id) {
    std::uint8_t& row = f.utf8_row[utf8_prefix(c)];
    if (row == 0) row = f.rows_used++;
    f.utf8_cell[row][0x80 | (c & 0x3F)] = id;
}

const CellForms& cell_forms() {
    static const CellForms forms = [] {
        CellForms f;
        for (auto& row : f.utf8_cell) row.fill(no_cell);
        f.by_jis_code.fill(no_cell);
        for (std::size_t id = 0; id < cell_count; ++id) {
            const zarn::Cell& cell = cell_of(id);
            const auto n = static_cast<std::uint8_t>(id);
            add_utf8(f, cell.code_point, n);
            if (const char32_t jis_form = zarn::jis_mapping_code_point(cell)) add_utf8(f, jis_form, n);
            const std::uint16_t jis = zarn::jis_code(cell);
            f.by_jis_code[jis_index(jis >> 8, jis & 0xFF)] = n;
            if (cell.code_point == zarn::jis_x0212_tilde) f.tilde = n;
        }
        return f;
    }();
    return forms;
}

std::uint8_t cell_of_jis(unsigned row, unsigned column) {
    if (row < 0x21 || row > 0x7E || column < 0x21 || column > 0x7E) return no_cell;
    return cell_forms().by_jis_code[jis_index(row, column)];
}

// The cells found, as their numbers, into ids; false at anything that is no cell. A
// line is most often wholly cells: every character is looked up, and the answer comes
// at the end.
bool from_utf8(const unsigned char* p, std::size_t n, std::uint8_t* ids, std::size_t& count) {
    if (n % 3 != 0) return false;
    const CellForms& f = cell_forms();
    count = n / 3;
    bool missing = false;
    for (std::size_t k = 0; k < count; ++k, p += 3) {
        const std::uint8_t id = f.utf8_cell[f.utf8_row[static_cast<std::size_t>(p[0]) << 8 | p[1]]][p[2]];
        missing |= id == no_cell;
        ids[k] = id;
    }
    return !missing;
}

bool from_euc_jp(const unsigned char* p, std::size_t n, std::uint8_t* ids, std::size_t& count) {
    constexpr unsigned char single_shift_3 = 0x8F;
    constexpr unsigned tilde_row = zarn::jis_x0212_tilde_code >> 8 | 0x80;
    constexpr unsigned tilde_column = (zarn::jis_x0212_tilde_code & 0xFF) | 0x80;
    count = 0;
    for (const unsigned char* end = p + n; p < end; ++count) {
        std::uint8_t id = no_cell;
        if (p[0] == single_shift_3) {
            if (end - p >= 3 && p[1] == tilde_row && p[2] == tilde_column) id = cell_forms().tilde;
            p += 3;
        } else {
            if (end - p >= 2 && p[0] >= 0xA1 && p[1] >= 0xA1) id = cell_of_jis(p[0] & 0x7Fu, p[1] & 0x7Fu);
            p += 2;
        }
        if (id == no_cell) return false;
        ids[count] = id;
    }
    return true;
}

bool from_iso_2022_jp(const unsigned char* p, std::size_t n, std::uint8_t* ids, std::size_t& count) {
    if (n < 3 || p[0] != escape || p[1] != '$' || (p[2] != 'B' && p[2] != '@')) return false;
    p += 3;
    n -= 3;
    if (n >= 3 && p[n - 3] == escape && p[n - 2] == '(' && (p[n - 1] == 'B' || p[n - 1] == 'J')) n -= 3;
    if (n % 2 != 0) return false;
    for (count = 0; count < n / 2; ++count, p += 2) {
        const std::uint8_t id = cell_of_jis(p[0], p[1]);
        if (id == no_cell) return false;
        ids[count] = id;
    }
    return true;
}

// Shift-JIS bytes of the JIS X 0208 code of a row and a column, 0x21 to 0x7E each.
void put_shift_jis(std::string& text, unsigned row, unsigned column) {
    const unsigned r = row - 0x21;
    const unsigned lead = r / 2 + (r < 62 ? 0x81 : 0xC1);
    const unsigned trail = r % 2 == 1 ? column + 0x7E : column + (column < 0x60 ? 0x1F : 0x20);
    text += static_cast<char>(lead);
    text += static_cast<char>(trail);
}

}  // namespace

std::optional<std::size_t> to_shift_jis_cells(char* line, std::size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    if (length == 0 || length > 4096) return std::nullopt;
    std::uint8_t ids[4096];
    std::size_t count = 0;
    const bool found = p[0] == escape ? from_iso_2022_jp(p, length, ids, count)
                                      : from_utf8(p, length, ids, count) || from_euc_jp(p, length, ids, count);
    if (!found) return std::nullopt;
    // Each cell's two bytes stand where at least two of its own stood.
    for (std::size_t k = 0; k < count; ++k) {
        const zarn::Cell& cell = cell_of(ids[k]);
        line[2 * k] = static_cast<char>(cell.lead);
        line[2 * k + 1] = static_cast<char>(cell.trail);
    }
    return 2 * count;
}

std::optional<std::string> name_from_iso_2022_jp(std::string_view name) {
    if (name.find(static_cast<char>(escape)) == std::string_view::npos) return std::nullopt;
    enum class Set { ascii, jis_x0208, katakana } set = Set::ascii;
    std::string text;
    for (std::size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b == escape) {
            const std::string_view sequence = name.substr(i + 1, 2);
            if (sequence == "$B" || sequence == "$@") set = Set::jis_x0208;
            else if (sequence == "(B" || sequence == "(J") set = Set::ascii;
            else if (sequence == "(I") set = Set::katakana;
            else return std::nullopt;
            i += 3;
            continue;
        }
        if (b >= 0x80) return std::nullopt;
        if (set == Set::ascii) {
            text += static_cast<char>(b);
            ++i;
        } else if (set == Set::katakana) {
            if (b < 0x21 || b > 0x5F) return std::nullopt;
            text += static_cast<char>(b + 0x80);
            ++i;
        } else {
            if (i + 1 >= name.size()) return std::nullopt;
            const auto column = static_cast<unsigned char>(name[i + 1]);
            if (b < 0x21 || b > 0x7E || column < 0x21 || column > 0x7E) return std::nullopt;
            put_shift_jis(text, b, column);
            i += 2;
        }
    }
    return text;
}

}  // namespace dezarn
