// Body lines re-encoded by converters we did not write come back as their cells.
#include "programs.hpp"
#include "reencoded_cells.hpp"
#include "zarn_format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::iconv_convert;

// Every cell of both alphabets, kanji 0-69 then kana 0-63, as one Shift-JIS line.
std::string all_cells() {
    std::string s;
    for (const auto& c : zarn::kanji_alphabet) s += {static_cast<char>(c.lead), static_cast<char>(c.trail)};
    for (const auto& c : zarn::kana_alphabet) s += {static_cast<char>(c.lead), static_cast<char>(c.trail)};
    return s;
}

// The values of a line's cells, or "refused".
std::string values_of(const std::string& line) {
    std::vector<std::int8_t> values(line.size() + 1);
    int n = dezarnx::reencoded_cell_values(line.data(), line.size(), values.data());
    if (n < 0) return "refused";
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(values[static_cast<std::size_t>(i)]) + " ";
    return s;
}

// The values of all_cells(): kanji 0-69, then kana 0-63.
std::string all_values() {
    std::string s;
    for (int v = 0; v < zarn::kanji_cell_count; ++v) s += std::to_string(v) + " ";
    for (int v = 0; v < zarn::kana_cell_count; ++v) s += std::to_string(v) + " ";
    return s;
}

std::string python_convert(const std::string& sjis, const std::string& to) {
    testing_support::ScratchDir dir;
    testing_support::write_file(dir / "in", sjis);
    testing_support::RunResult r = testing_support::run(
        {"/usr/bin/env", "python3", "-c",
         "import sys; sys.stdout.buffer.write(open(sys.argv[1],'rb').read().decode('shift_jis').encode(sys.argv[2]))",
         dir / "in", to});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// glibc's code page 932 and Shift-JIS converters differ in kana cell 4 (U+FF5E, or
// U+301C; in EUC-JP the JIS X 0212 FULLWIDTH TILDE, or the JIS X 0208 WAVE DASH).
// Code page 932 has no ISO-2022-JP form for U+FF5E, so that one comes from Shift-JIS.
TEST(ReencodedCells, EveryCellComesBackFromEveryConverter) {
    const std::string sjis = all_cells();
    struct Case { const char* from; const char* to; };
    for (const Case& c : {Case{"CP932", "UTF-8"}, Case{"SHIFT_JIS", "UTF-8"}, Case{"CP932", "EUC-JP"},
                          Case{"SHIFT_JIS", "EUC-JP"}, Case{"SHIFT_JIS", "ISO-2022-JP"}}) {
        auto line = iconv_convert(sjis, c.from, c.to);
        ASSERT_TRUE(line.has_value()) << c.from << " " << c.to;
        EXPECT_EQ(values_of(*line), all_values()) << c.from << " to " << c.to;
    }
    for (const char* to : {"utf-8", "euc_jp", "iso2022_jp"}) {
        EXPECT_EQ(values_of(python_convert(sjis, to)), all_values()) << to;
    }
}

TEST(ReencodedCells, OnlyWholeLinesOfCellsInOneEncoding) {
    const std::string ayu_utf8 = "\xE9\xAE\x8E";  // kanji cell 1 in UTF-8
    const std::string ayu_euc = "\xB0\xBE";
    struct Case { const char* what; std::string line, values; };
    for (const Case& c : {
             Case{"UTF-8 cells", ayu_utf8 + ayu_utf8, "1 1 "},
             Case{"both kanji forms stay two cells", "\xE9\xAF\xB5\xE9\xB0\xBA", "0 41 "},
             Case{"a character that is no cell", ayu_utf8 + "\xE3\x81\x82", "refused"},
             Case{"ASCII after the cells", ayu_utf8 + " ", "refused"},
             Case{"UTF-8 and EUC-JP mixed", ayu_utf8 + ayu_euc, "refused"},
             Case{"a cell's code point written in four bytes", "\xF0\x89\xAE\x8E", "refused"},
             Case{"a broken continuation byte", "\xE9\xEE\x8E", "refused"},
             Case{"EUC-JP cells", ayu_euc + ayu_euc, "1 1 "},
             Case{"EUC-JP cut in a character", ayu_euc + "\xB0", "refused"},
             Case{"JIS X 0212 other than the tilde", "\x8F\xA2\xB8", "refused"},
             Case{"ISO-2022-JP", "\x1B$B0>0>\x1B(B", "1 1 "},
             Case{"ISO-2022-JP, older escape, none back", "\x1B$@0>", "1 "},
             Case{"ISO-2022-JP back to JIS-Roman", "\x1B$B0>\x1B(J", "1 "},
             Case{"codes without the escape are ASCII", "0>0>", "refused"},
             Case{"an escape inside the line", "\x1B$B0>\x1B(B\x1B$B0>\x1B(B", "refused"},
             Case{"JIS X 0212 designated", "\x1B$(D0>", "refused"},
             Case{"half a code", "\x1B$B0>0", "refused"},
             Case{"Shift-JIS is not a re-encoding", "\x88\xBC\x88\xBC", "refused"},
         }) {
        EXPECT_EQ(values_of(c.line), c.values) << c.what;
    }
}

}  // namespace
