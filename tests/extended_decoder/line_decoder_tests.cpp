// Body lines to bytes: the cell table, each type's rule and refusals, the values 64 to 69
// that the encoder never writes, and the uuencode trailing marks.
#include "line_decoder.hpp"
#include "programs.hpp"
#include "shared_state.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace dezarnx;

class LineDecoder : public testing::Test {
protected:
    void SetUp() override {
        build_cell_index();
        uu_check_mode = -1;
    }
};

std::string cell(const zarn::Cell& c) { return {static_cast<char>(c.lead), static_cast<char>(c.trail)}; }
std::string kanji(int v) { return cell(zarn::kanji_alphabet[v]); }
std::string kana(int v) { return cell(zarn::kana_alphabet[v]); }

// The bytes a line decodes to, or "refused".
std::string decode(int type, const std::string& line) {
    int n = xdecode(type, line.data(), line.size(), decoded_line);
    if (n < 0) return "refused";
    return {reinterpret_cast<const char*>(decoded_line), static_cast<std::size_t>(n)};
}

// The line the encoder would write for these bytes, cells from the given alphabet.
template <class Alphabet>
std::string pairs_line(const std::string& bytes, const Alphabet& alphabet) {
    std::string line;
    for (unsigned char b : bytes) {
        zarn::PairCells p = zarn::pack_pair(b);
        line += cell(alphabet[p.first]) + cell(alphabet[p.second]);
    }
    return line;
}

std::string quads_line(const std::string& bytes) {
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        auto at = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(bytes[i + k]) : 0; };
        zarn::GroupCells g = zarn::pack_group(at(0), at(1), at(2));
        line += kanji(g.c0) + kanji(g.c1);
        if (n > 1) line += kanji(g.c2);
        if (n > 2) line += kanji(g.c3);
    }
    return line;
}

TEST_F(LineDecoder, CellTableHoldsBothAlphabetsOnce) {
    ASSERT_EQ(cell_table.size(), 135u);
    std::set<std::string> cells;
    for (int i = 0; i < cell_records; ++i) {
        const CellRecord& r = cell_table[i];
        EXPECT_EQ(r.value, i < 70 ? i : i - 70);
        EXPECT_EQ(std::string(r.cell), i < 70 ? kanji(i) : kana(i - 70));
        cells.insert(r.cell);
    }
    EXPECT_EQ(cells.size(), 134u);
    EXPECT_EQ(cell_table[134].cell[0], '\0');
    EXPECT_EQ(cell_table[134].value, 255);
    EXPECT_EQ(std::string(cell_table[64].cell), "\xE9\xE2");
    EXPECT_EQ(std::string(cell_table[69].cell), "\xE9\xE7");

    // Over this table an index keyed by the XOR of the two bytes has 107 chains of at
    // most four cells.
    int chains[256] = {};
    for (int i = 0; i < cell_records; ++i)
        ++chains[(static_cast<unsigned char>(cell_table[i].cell[0]) ^ static_cast<unsigned char>(cell_table[i].cell[1])) & 0xFF];
    int used = 0, longest = 0;
    for (int n : chains) {
        used += n > 0;
        longest = std::max(longest, n);
    }
    EXPECT_EQ(used, 107);
    EXPECT_EQ(longest, 4);
}

// The lookup gives what a search of cell_table gives, for every byte pair.
TEST_F(LineDecoder, CellValueAgreesWithTheTableEverywhere) {
    for (int b1 = 0; b1 < 256; ++b1) {
        for (int b2 = 0; b2 < 256; ++b2) {
            int expected = -1;
            for (int i = 0; i < cell_records; ++i) {
                if (static_cast<unsigned char>(cell_table[i].cell[0]) == b1 &&
                    static_cast<unsigned char>(cell_table[i].cell[1]) == b2) {
                    expected = cell_table[i].value;
                    break;
                }
            }
            ASSERT_EQ(cell_value(static_cast<unsigned char>(b1), static_cast<unsigned char>(b2)), expected) << b1 << " " << b2;
        }
    }
}

TEST_F(LineDecoder, EncoderLinesDecodeBack) {
    for (std::size_t n = 0; n <= 95; ++n) {
        std::string bytes = testing_support::random_bytes(n, static_cast<unsigned>(n));
        if (n <= 63) {
            EXPECT_EQ(decode(type_pairs, pairs_line(bytes, zarn::kanji_alphabet)), bytes) << n;
            EXPECT_EQ(decode(type_pairs, pairs_line(bytes, zarn::kana_alphabet)), bytes) << n;
        }
        EXPECT_EQ(decode(type_quads, quads_line(bytes)), bytes) << n;
    }
}

TEST_F(LineDecoder, PairsRuleAndRefusals) {
    struct Case { std::string line, bytes; };
    const std::string k3 = kanji(3), k63 = kanji(63);
    for (const Case& c : {
             Case{k3 + k63, "\xFF"},
             Case{"", ""},
             Case{kana(3) + kanji(63) + kanji(1) + kana(33), "\xFF\x61"},   // kanji and kana mixed
             Case{kanji(64) + kanji(5), "\x05"},                            // (64 * 64 + 5) mod 256
             Case{kanji(69) + kanji(0), "\x40"},                            // a high cell adds (69 mod 4) * 64
             Case{kanji(1) + kanji(69), "\x85"},                            // 64 + 69: added, not ORed
             Case{kanji(0) + kanji(64), "\x40"},
             Case{k3 + k63 + " ", "refused"},
             Case{k3 + k63 + "A", "refused"},
             Case{k3 + "A" + k63.substr(1), "refused"},
             Case{k3 + "\xB1\xB1", "refused"},                              // half-width katakana
             Case{k3, "refused"},                                           // an odd number of cells
             Case{k3 + k63 + k3, "refused"},
             Case{k3 + k63.substr(0, 1), "refused"},
             Case{std::string("\x88\xB1\x00\xB1", 4), "refused"},           // a NUL is no cell byte
         }) {
        EXPECT_EQ(decode(type_pairs, c.line), c.bytes) << testing::PrintToString(c.line);
    }
}

TEST_F(LineDecoder, QuadsRuleAndRefusals) {
    auto k = [](std::initializer_list<int> values) {
        std::string s;
        for (int v : values) s += kanji(v);
        return s;
    };
    struct Case { std::string line, bytes; };
    for (const Case& c : {
             Case{k({24, 22, 9, 35}), "abc"},
             Case{k({24, 16}), "a"},
             Case{k({24, 22, 8}), "ab"},
             Case{k({24, 22, 9, 35, 24, 22, 8}), "abcab"},
             Case{"", ""},
             Case{k({0, 64}), "\x04"},                      // the short group is not masked
             Case{k({0, 64, 0, 0}), std::string(3, '\0')},   // a full group is
             Case{k({0, 64, 64}), "\x04\x10"},
             Case{k({69, 69, 69, 69}), "\x14\x51\x85"},       // masked: 276+0, 1104+1, 4416+69
             Case{kana(24) + kanji(22) + kana(9) + kanji(35), "abc"},
             Case{k({24}), "refused"},
             Case{k({24, 22, 9, 35, 24}), "refused"},
             Case{k({24, 22}) + "x", "refused"},
             Case{k({24, 22, 9}) + " ", "refused"},
             Case{k({24, 22, 9}) + "\x81\x40", "refused"},   // a full-width blank is no cell
         }) {
        EXPECT_EQ(decode(type_quads, c.line), c.bytes) << testing::PrintToString(c.line);
    }
}

// A uuencode line made here: the length character, then the groups, zero as '`'.
char uu_char(int v) { return v == 0 ? '`' : static_cast<char>(v + 0x20); }
std::string uu_line(const std::string& bytes) {
    std::string line(1, uu_char(static_cast<int>(bytes.size())));
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        auto at = [&](std::size_t k) { return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0; };
        unsigned v = at(0) << 16 | at(1) << 8 | at(2);
        for (int shift = 18; shift >= 0; shift -= 6) line += uu_char(v >> shift & 63);
    }
    return line;
}

TEST_F(LineDecoder, UuencodeLines) {
    struct Case { std::string line, bytes; };
    for (const Case& c : {
             Case{"#86)C", "abc"},
             Case{"!86)C", "a"},                          // len, not all of the group
             Case{"\"86)C", "ab"},
             Case{"`", ""},
             Case{" ", ""},
             Case{"", "refused"},
             Case{"$86)C", "refused"},                    // a second group is missing
             Case{"#86)", "refused"},
             Case{"#86)Cxx", "refused"},
             Case{"#86)C\r", "abc"},
             Case{std::string("#86)C\0z", 7), "abc"},    // a NUL ends the line like a CR
             Case{"#ffff", "\x18\x61\x86"},               // f is the value 6
             Case{"#&&&&", "\x18\x61\x86"},
             Case{"#aaaa", "refused"},
             Case{"#eeee", "refused"},
             Case{"#gggg", "refused"},
             Case{"#86~C", "refused"},
         }) {
        uu_check_mode = 0;
        EXPECT_EQ(decode(type_uu, c.line), c.bytes) << testing::PrintToString(c.line);
    }
    for (std::size_t n = 0; n <= 63; ++n) {
        std::string bytes = testing_support::random_bytes(n, static_cast<unsigned>(n + 100));
        uu_check_mode = 0;
        EXPECT_EQ(decode(type_uu, uu_line(bytes)), bytes) << n;
    }
}

// The first accepted line of a file decides its trailing mark; a refused line decides nothing.
// For abc the byte sum is 38 ('F') and the character sum 26 (':').
TEST_F(LineDecoder, UuencodeTrailingMarks) {
    struct Line { std::string text; int result; int mode_after; };
    struct File { const char* name; std::vector<Line> lines; };
    const std::vector<File> files = {
        {"byte sum", {{"#86)CF", 3, 1}, {"#86)C:", 3, 1}, {"#86)C", -1, 1}, {"``", 0, 1}, {"#86)CG", -1, 1}}},
        {"wrong check first", {{"#86)CG", -1, -1}, {"#86)C", 3, 0}}},
        {"no mark", {{"#86)C", 3, 0}, {"#86)CF", -1, 0}, {"``", -1, 0}, {"`", 0, 0}, {"#86)Ca", -1, 0}}},
        {"sequence letters", {{"#86)Ca", 3, 2}, {"#86)Cb", 3, 2}, {"#86)C", -1, 2}, {"#86)CF", -1, 2}, {"`z", 0, 2}}},
        {"grave accents first", {{"``", 0, 1}, {"#86)C:", 3, 1}}},
        {"f is no sequence letter", {{"#86)Cf", -1, -1}, {"#86)Cg", 3, 2}}},
    };
    for (const File& f : files) {
        uu_check_mode = -1;
        for (const Line& l : f.lines) {
            EXPECT_EQ(xdecode(type_uu, l.text.data(), l.text.size(), decoded_line), l.result) << f.name << ": " << l.text;
            EXPECT_EQ(uu_check_mode, l.mode_after) << f.name << ": " << l.text;
        }
    }
}

TEST(LineDecoderDeathTest, UnknownTypeEndsTheRun) {
    EXPECT_EXIT({
        build_cell_index();
        xdecode(4, "", 0, decoded_line);
    }, testing::ExitedWithCode(1), "^xdecode: type = 4\ndezarnx: can't happen `type'.\n$");
}

}  // namespace
