// dezarn's reader of re-encoded lines and names, on any line: a line taken back is
// Shift-JIS cells only, never longer than it was; a line of cells re-encoded in UTF-8
// (either mapping of kana cell 4), EUC-JP (either form of it) or ISO-2022-JP (with or
// without its escapes back) comes back as those cells; a name read from ISO-2022-JP holds
// no escape.
#include "alphabets.hpp"
#include "fuzz_support.hpp"
#include "reencoded_forms.hpp"
#include "reencoded_lines.hpp"

#include <string>
#include <vector>

namespace {

using fuzzing::require;

const zarn::Cell& cell_of(unsigned id) {
    id %= zarn::kanji_cell_count + zarn::kana_cell_count;
    return id < zarn::kanji_cell_count ? zarn::kanji_alphabet[id] : zarn::kana_alphabet[id - zarn::kanji_cell_count];
}

bool is_cell(unsigned char lead, unsigned char trail) {
    for (const auto& c : zarn::kanji_alphabet) {
        if (c.lead == lead && c.trail == trail) return true;
    }
    for (const auto& c : zarn::kana_alphabet) {
        if (c.lead == lead && c.trail == trail) return true;
    }
    return false;
}

void put_utf8(std::string& s, char32_t c) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
}

// The cells of ids in one encoding, chosen by how: 0 UTF-8, 1 EUC-JP, 2 ISO-2022-JP; the
// other forms of kana cell 4 and the closing escape where odd asks for them.
std::string encoded(const std::vector<unsigned>& ids, unsigned how, bool odd) {
    std::string s = how == 2 ? "\x1B$B" : "";
    for (unsigned id : ids) {
        const zarn::Cell& c = cell_of(id);
        const bool tilde = c.code_point == zarn::jis_x0212_tilde;
        const std::uint16_t jis = zarn::jis_code(c);
        if (how == 0) {
            put_utf8(s, tilde && odd ? zarn::jis_mapping_code_point(c) : c.code_point);
        } else if (how == 1 && tilde && odd) {
            s += "\x8F\xA2\xB7";
        } else {
            const unsigned high = how == 1 ? 0x80 : 0;
            s += static_cast<char>((jis >> 8) | high);
            s += static_cast<char>((jis & 0xFF) | high);
        }
    }
    if (how == 2 && odd) s += "\x1B(B";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Any line, taken back or left as it was.
    std::string line(reinterpret_cast<const char*>(data), size);
    const std::optional<std::size_t> n = dezarn::to_shift_jis_cells(line.data(), line.size());
    if (n) {
        require(*n <= size && *n % 2 == 0, "a line taken back is pairs, and no longer");
        for (std::size_t i = 0; i < *n; i += 2) {
            require(is_cell(static_cast<unsigned char>(line[i]), static_cast<unsigned char>(line[i + 1])),
                    "a line taken back holds cells only");
        }
    } else {
        require(line == std::string_view(reinterpret_cast<const char*>(data), size), "a line not taken back stays");
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const std::optional<std::string> name = dezarn::name_from_iso_2022_jp(input)) {
        require(name->find('\x1B') == std::string::npos, "a name from ISO-2022-JP holds no escape");
    }
    // The bytes as cells, re-encoded, come back.
    std::vector<unsigned> ids;
    for (std::size_t i = 1; i < size && ids.size() < 1000; ++i) ids.push_back(data[i]);
    if (ids.empty()) return 0;
    const unsigned how = data[0] % 3;
    const bool odd = (data[0] & 4) != 0;
    std::string text = encoded(ids, how, odd);
    const std::optional<std::size_t> back = dezarn::to_shift_jis_cells(text.data(), text.size());
    require(back && *back == 2 * ids.size(), "re-encoded cells are taken back");
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const zarn::Cell& c = cell_of(ids[k]);
        require(static_cast<unsigned char>(text[2 * k]) == c.lead && static_cast<unsigned char>(text[2 * k + 1]) == c.trail,
                "each cell is the one re-encoded");
    }
    return 0;
}
