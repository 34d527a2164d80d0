// reencoded_cell_values on any line, and on lines made from cells in each re-encoding:
// what it gives is cell values and nothing else, never more than the line's length, and a
// line of cells in UTF-8 (under either mapping), EUC-JP or ISO-2022-JP gives back exactly
// the values of those cells.
#include "fuzz_support.hpp"
#include "reencoded_cells.hpp"
#include "zarn_format.hpp"

#include <memory>
#include <string>
#include <vector>

namespace {

using fuzzing::require;

// Cell n of kanji cells 0-69 and then kana cells 0-63, and its value.
const zarn::Cell& cell_number(unsigned n, std::int8_t& value) {
    n %= zarn::kanji_cell_count + zarn::kana_cell_count;
    value = static_cast<std::int8_t>(n < zarn::kanji_cell_count ? n : n - zarn::kanji_cell_count);
    return n < zarn::kanji_cell_count ? zarn::kanji_alphabet[n] : zarn::kana_alphabet[n - zarn::kanji_cell_count];
}

std::string utf8(char32_t c) {
    return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

// The line of the cells the bytes pick, in the form the first byte picks.
std::string reencoded(const std::uint8_t* data, std::size_t size, std::vector<std::int8_t>& values) {
    const unsigned form = data[0] % 4;
    std::string line = form == 3 ? "\x1B$B" : "";
    for (std::size_t i = 1; i < size; ++i) {
        std::int8_t value;
        const zarn::Cell& c = cell_number(data[i], value);
        values.push_back(value);
        const std::uint16_t jis = zarn::jis_code(c);
        char32_t other = zarn::jis_mapping_code_point(c);
        switch (form) {
        case 0: line += utf8(c.code_point); break;
        case 1: line += utf8(other != 0 && (data[i] & 0x80) ? other : c.code_point); break;
        case 2:
            if (c.code_point == zarn::jis_x0212_tilde && (data[i] & 0x80)) line += "\x8F\xA2\xB7";
            else line += {static_cast<char>(jis >> 8 | 0x80), static_cast<char>((jis & 0xFF) | 0x80)};
            break;
        default: line += {static_cast<char>(jis >> 8), static_cast<char>(jis & 0xFF)};
        }
    }
    if (form == 3 && (data[0] & 4)) line += data[0] & 8 ? "\x1B(J" : "\x1B(B";
    return line;
}

bool all_values(const std::int8_t* values, int n) {
    for (int i = 0; i < n; ++i) {
        if (values[i] < 0 || values[i] >= zarn::kanji_cell_count) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Any line: cell values or a refusal, in no more room than the line's length.
    {
        auto values = std::make_unique<std::int8_t[]>(size);
        const int n = dezarnx::reencoded_cell_values(reinterpret_cast<const char*>(data), size, values.get());
        require(n == -1 || (n >= 0 && static_cast<std::size_t>(n) <= size && all_values(values.get(), n)),
                "a line gives cell values, and no more than it has bytes");
    }
    // A line of cells re-encoded: the values of those cells.
    if (size < 2) return 0;
    std::vector<std::int8_t> expected;
    const std::string line = reencoded(data, size, expected);
    auto values = std::make_unique<std::int8_t[]>(line.size());
    const int n = dezarnx::reencoded_cell_values(line.data(), line.size(), values.get());
    require(n >= 0 && std::vector<std::int8_t>(values.get(), values.get() + n) == expected,
            "re-encoded cells come back as they were");
    return 0;
}
