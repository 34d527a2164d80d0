// dezarnx's body line decoders on lines as real text has them, one alphabet's cells 0 to
// 63 throughout, where whole units go many at a time: the same result as the rule over
// the line's cell values alone, for every length, with one odd cell at every place (kanji
// cells 64 to 69, which carry into the bytes, the other alphabet's cells, which count the
// same, and pairs that are no cell) and kanji cells 64 to 69 in an 86~ line's short last
// group.
#include "line_decoder.hpp"
#include "sizes.hpp"
#include "texts.hpp"

#include "cell_lookup.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace dezarnx;
using testing_support::kana;
using testing_support::kanji;

// The rule alone: every cell looked up, then decode_cell_values.
int by_the_rule(DecodeType type, const std::string& line, unsigned char* out) {
    if (line.size() % 2 != 0) return line_refused;
    std::vector<std::int8_t> values;
    for (std::size_t i = 0; i < line.size(); i += 2) {
        values.push_back(static_cast<std::int8_t>(zarn::combined_lookup().value(static_cast<unsigned char>(line[i]),
                                                                                   static_cast<unsigned char>(line[i + 1]))));
    }
    return decode_cell_values(type, values.data(), values.size(), out);
}

void expect_the_rule(DecodeType type, const std::string& line) {
    // The line alone in a buffer of exactly its size.
    const std::vector<char> exact(line.begin(), line.end());
    unsigned char want[decoded_line_size], got[decoded_line_size];
    const int expected = by_the_rule(type, line, want);
    const int n = type == DecodeType::pairs ? decode_pairs(exact.data(), exact.size(), got)
                                            : decode_groups(exact.data(), exact.size(), got);
    ASSERT_EQ(n, expected) << static_cast<int>(type) << " " << testing::PrintToString(line);
    if (n > 0) {
        ASSERT_EQ(std::string(reinterpret_cast<char*>(got), static_cast<std::size_t>(n)),
                  std::string(reinterpret_cast<char*>(want), static_cast<std::size_t>(n)))
            << static_cast<int>(type) << " " << testing::PrintToString(line);
    }
}

TEST(LineDecoderUnits, LinesOfOneAlphabetWithOneOddCellAtEveryPlace) {
    std::mt19937 random(18);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (bool kanji_text : {true, false}) {
        auto cell = [&] { return kanji_text ? kanji(pick(64)) : kana(pick(64)); };
        auto odd = [&] {
            switch (pick(3)) {
            case 0: return kanji(64 + pick(6));
            case 1: return kanji_text ? kana(pick(64)) : kanji(pick(64));
            default: return std::string{static_cast<char>(pick(256)), static_cast<char>(pick(256))};
            }
        };
        // Up to 120 cells: the longest line a piece holds is 255 bytes.
        for (std::size_t cells = 0; cells <= 120; ++cells) {
            std::string line;
            for (std::size_t i = 0; i < cells; ++i) line += cell();
            for (DecodeType type : {DecodeType::pairs, DecodeType::groups}) {
                expect_the_rule(type, line);
                for (std::size_t at = 0; at < cells; ++at) {
                    const std::string cell_there = odd();
                    std::string changed = line;
                    changed[2 * at] = cell_there[0];
                    changed[2 * at + 1] = cell_there[1];
                    expect_the_rule(type, changed);
                }
            }
            // The short last group of an 86~ line, two or three cells, with values 64 to 69.
            for (const std::string& last : {kanji(64 + pick(6)) + cell(), cell() + kanji(64 + pick(6)),
                                            cell() + cell() + kanji(64 + pick(6)), kanji(69) + kanji(69) + kanji(69)}) {
                const std::string whole = line.substr(0, line.size() / 8 * 8) + last;
                expect_the_rule(DecodeType::groups, whole);
            }
        }
    }
}

}  // namespace
