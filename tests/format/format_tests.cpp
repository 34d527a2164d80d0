#include "programs.hpp"
#include "shift_jis.hpp"
#include "zarn_format.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace zarn;

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string bytes_of(const Cell& c) { return {static_cast<char>(c.lead), static_cast<char>(c.trail)}; }

// The host's converter must agree with every cell's character: one conversion of all of
// them, in alphabet order.
TEST(Alphabets, CellsAreTheirCharactersInCodePage932) {
    std::string sjis, expected;
    for (const auto& c : kanji_alphabet) sjis += bytes_of(c), expected += utf8(c.code_point);
    for (const auto& c : kana_alphabet) sjis += bytes_of(c), expected += utf8(c.code_point);
    auto converted = testing_support::iconv_convert(sjis, "CP932", "UTF-8");
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(*converted, expected);
}

// The derived forms against the host's converters: EUC-JP is the JIS X 0208 code with
// the high bit set in both bytes, and the JIS mapping gives the code points that
// Python's shift_jis codec gives (it follows that mapping).
TEST(Alphabets, ReencodedFormsAreTheConvertersOwn) {
    std::string sjis, euc, jis_utf8;
    for (const auto* alphabet : {&kanji_alphabet[0], &kana_alphabet[0]}) {
        std::size_t n = alphabet == &kanji_alphabet[0] ? kanji_alphabet.size() : kana_alphabet.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Cell& c = alphabet[i];
            sjis += bytes_of(c);
            std::uint16_t jis = jis_code(c);
            euc += static_cast<char>((jis >> 8) | 0x80);
            euc += static_cast<char>((jis & 0xFF) | 0x80);
            char32_t jis_cp = jis_mapping_code_point(c);
            jis_utf8 += utf8(jis_cp != 0 ? jis_cp : c.code_point);
        }
    }
    EXPECT_EQ(testing_support::iconv_convert(sjis, "SHIFT_JIS", "EUC-JP"), euc);
    testing_support::ScratchDir dir;
    testing_support::write_file(dir / "cells", sjis);
    testing_support::RunResult py = testing_support::run(
        {"/usr/bin/env", "python3", "-c",
         "import sys; sys.stdout.buffer.write(open(sys.argv[1],'rb').read().decode('shift_jis').encode('utf-8'))",
         dir / "cells"});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, jis_utf8);
    // Kana cell 4 alone departs, and code page 932's converter to EUC-JP keeps its form
    // in JIS X 0212.
    int departing = 0;
    for (const auto& c : kanji_alphabet) departing += jis_mapping_code_point(c) != 0;
    for (const auto& c : kana_alphabet) departing += jis_mapping_code_point(c) != 0;
    EXPECT_EQ(departing, 1);
    EXPECT_EQ(jis_mapping_code_point(kana_alphabet[4]), U'\u301C');
    EXPECT_EQ(kana_alphabet[4].code_point, jis_x0212_tilde);
    std::string x0212 = {'\x8F', static_cast<char>((jis_x0212_tilde_code >> 8) | 0x80),
                         static_cast<char>((jis_x0212_tilde_code & 0xFF) | 0x80)};
    EXPECT_EQ(testing_support::iconv_convert("\x81\x60", "CP932", "EUC-JP"), x0212);
}

TEST(Alphabets, CellsAreDistinctTwoByteCharactersWithoutAsciiLead) {
    std::set<std::pair<int, int>> seen;
    for (const auto& c : kanji_alphabet) seen.insert({c.lead, c.trail});
    for (const auto& c : kana_alphabet) seen.insert({c.lead, c.trail});
    EXPECT_EQ(seen.size(), 134u);
    for (auto [lead, trail] : seen) {
        EXPECT_TRUE((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) << lead;
        EXPECT_TRUE(trail >= 0x40 && trail <= 0xFC && trail != 0x7F) << trail;
    }
}

// Where a character ends under each of the two partner rules.
TEST(ShiftJis, ACharacterIsALeadByteAndItsPartner) {
    struct Case { const char* text; std::size_t trail_rule, any_rule; };
    for (const Case& c : {Case{"\x95\x5C", 2, 2},   // 表: a trail byte 5C
                          Case{"\xE0\xFC", 2, 2},   // the last lead and trail bytes
                          Case{"\x81 ", 1, 2},       // a blank is no trail byte
                          Case{"\x9F\x7F", 1, 2},
                          Case{"\x81", 1, 1},        // the text ends: no partner
                          Case{"\x80\x40", 1, 1},   // 80, A0 and FD are no lead bytes
                          Case{"\xA0\x40", 1, 1},
                          Case{"\xFD\x40", 1, 1},
                          Case{"\xB1\x40", 1, 1},   // half-width katakana: one byte
                          Case{"a\x81", 1, 1}}) {
        EXPECT_EQ(char_length(c.text, Partner::trail_byte), c.trail_rule) << testing::PrintToString(c.text);
        EXPECT_EQ(char_length(c.text, Partner::any_byte), c.any_rule) << testing::PrintToString(c.text);
    }
}

TEST(Lookup, EachSetHoldsExactlyItsCells) {
    struct Case { const CellLookup& lookup; int kanji, kana; };
    // How many kanji and kana cells each lookup knows.
    for (const Case& c : {Case{kanji_lookup(), 64, 0}, Case{kana_lookup(), 0, 64}, Case{combined_lookup(), 70, 64}}) {
        int kanji = 0, kana = 0, others = 0;
        for (int i = 0; i < kanji_cell_count; ++i) {
            const Cell& cell = kanji_alphabet[static_cast<std::size_t>(i)];
            int v = c.lookup.value(cell.lead, cell.trail);
            if (v >= 0) {
                EXPECT_EQ(v, i);
                ++kanji;
            }
        }
        for (int i = 0; i < kana_cell_count; ++i) {
            const Cell& cell = kana_alphabet[static_cast<std::size_t>(i)];
            int v = c.lookup.value(cell.lead, cell.trail);
            if (v >= 0) {
                EXPECT_EQ(v, i);
                ++kana;
            }
        }
        for (int pair = 0; pair < 65536; ++pair) others += c.lookup.table()[pair] >= 0;
        EXPECT_EQ(kanji, c.kanji);
        EXPECT_EQ(kana, c.kana);
        EXPECT_EQ(others, c.kanji + c.kana);
    }
    // Kanji cells 0 and 41 are two forms of one character, and stay two cells.
    EXPECT_EQ(kanji_lookup().value(0x88, 0xB1), 0);
    EXPECT_EQ(kanji_lookup().value(0xE9, 0xCB), 41);
    EXPECT_EQ(kanji_lookup().value(0xE9, 0xE2), -1);
    EXPECT_EQ(combined_lookup().value(0xE9, 0xE2), 64);
    EXPECT_EQ(combined_lookup().value(0xE9, 0xE7), 69);
}

// The combined cells keyed by words give what the lead and trail bytes give, for every pair.
TEST(Lookup, WordsFindTheSameCells) {
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            ASSERT_EQ(combined_word_lookup().value(pair), combined_lookup().value(pair[0], pair[1])) << lead << " " << trail;
        }
    }
}

TEST(Packing, EveryByteAndGroupComesBack) {
    for (int b = 0; b < 256; ++b) {
        PairCells p = pack_pair(static_cast<unsigned char>(b));
        ASSERT_LT(p.first, 4);
        ASSERT_EQ(unpack_pair(p.first, p.second), b);
        // The first cell counts modulo 4.
        ASSERT_EQ(unpack_pair(p.first + 4, p.second), b);
    }
    for (int v = 0; v < (1 << 24); v += 4099) {
        auto b0 = static_cast<unsigned char>(v >> 16), b1 = static_cast<unsigned char>(v >> 8),
             b2 = static_cast<unsigned char>(v);
        GroupCells g = pack_group(b0, b1, b2);
        ASSERT_EQ(unpack_b0(g.c0, g.c1), b0);
        ASSERT_EQ(unpack_b1(g.c1, g.c2), b1);
        ASSERT_EQ(unpack_b2(g.c2, g.c3), b2);
    }
    // 00 FF: cells 0, 15, 60.
    GroupCells g = pack_group(0x00, 0xFF, 0);
    EXPECT_EQ(g.c0, 0);
    EXPECT_EQ(g.c1, 15);
    EXPECT_EQ(g.c2, 60);
}

TEST(LeadingNumber, SizeLinesAreSignedDecimalsTakenModulo2To32) {
    struct Case { const char* text; std::uint32_t value; };
    const std::vector<Case> cases = {
        {"100\n", 100}, {"0\n", 0}, {"  100\n", 100}, {"\t \t7\n", 7}, {"+7\n", 7},
        {"12 bytes\n", 12}, {"12ab\n", 12}, {"abc\n", 0}, {"\n", 0}, {"", 0},
        {"-1\n", 4294967295u}, {"-0\n", 0}, {"- 5\n", 0}, {"--5\n", 0}, {"+-5\n", 0}, {"\v5\n", 0},
        {"4294967295\n", 4294967295u}, {"4294967296\n", 0}, {"4294967297\n", 1},
        {"2147483648\n", 2147483648u}, {"-2147483648\n", 2147483648u},
        {"99999999999\n", static_cast<std::uint32_t>(99999999999ull % 4294967296ull)},
        {"000000000000000000042\n", 42},
    };
    for (const Case& c : cases) EXPECT_EQ(leading_number(c.text), c.value) << c.text;
}

}  // namespace
