// Body lines to bytes: each type's rule and refusals, the values 64 to 69 that the
// encoder never writes, and the uuencode trailing marks.
#include "line_decoder.hpp"
#include "programs.hpp"
#include "sizes.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dezarnx;
using testing_support::cells_of;
using testing_support::kana;
using testing_support::kanji;
using testing_support::uu_line;

// The trailing mark of the file the lines belong to; a file's lines start undecided.
UuCheckMode uu_check_mode = UuCheckMode::undecided;
unsigned char decoded_line[decoded_line_size];

class LineDecoder : public testing::Test {
protected:
    void SetUp() override { uu_check_mode = UuCheckMode::undecided; }
};

// The bytes a line decodes to, or "refused".
std::string decode(DecodeType type, const std::string& line) {
    int n = xdecode(type, line.data(), line.size(), decoded_line, uu_check_mode);
    if (n < 0) return "refused";
    return {reinterpret_cast<const char*>(decoded_line), static_cast<std::size_t>(n)};
}

TEST_F(LineDecoder, EncoderLinesDecodeBack) {
    for (std::size_t n = 0; n <= 95; ++n) {
        std::string bytes = testing_support::random_bytes(n, static_cast<unsigned>(n));
        if (n <= 63) {
            EXPECT_EQ(decode(DecodeType::pairs, cells_of(zarn::type_4649, bytes)), bytes) << n;
            EXPECT_EQ(decode(DecodeType::pairs, cells_of(zarn::type_24, bytes)), bytes) << n;
        }
        EXPECT_EQ(decode(DecodeType::groups, cells_of(zarn::type_86, bytes)), bytes) << n;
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
        EXPECT_EQ(decode(DecodeType::pairs, c.line), c.bytes) << testing::PrintToString(c.line);
    }
}

TEST_F(LineDecoder, GroupsRuleAndRefusals) {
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
        EXPECT_EQ(decode(DecodeType::groups, c.line), c.bytes) << testing::PrintToString(c.line);
    }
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
        uu_check_mode = UuCheckMode::none;
        EXPECT_EQ(decode(DecodeType::uuencode, c.line), c.bytes) << testing::PrintToString(c.line);
    }
    for (std::size_t n = 0; n <= 63; ++n) {
        std::string bytes = testing_support::random_bytes(n, static_cast<unsigned>(n + 100));
        uu_check_mode = UuCheckMode::none;
        EXPECT_EQ(decode(DecodeType::uuencode, uu_line(bytes)), bytes) << n;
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
        uu_check_mode = UuCheckMode::undecided;
        for (const Line& l : f.lines) {
            EXPECT_EQ(xdecode(DecodeType::uuencode, l.text.data(), l.text.size(), decoded_line, uu_check_mode), l.result)
                << f.name << ": " << l.text;
            EXPECT_EQ(static_cast<int>(uu_check_mode), l.mode_after) << f.name << ": " << l.text;
        }
    }
}

// A type that correct code never passes is told, for run control to report.
TEST_F(LineDecoder, UnknownTypeIsTold) {
    EXPECT_EQ(xdecode(static_cast<DecodeType>(4), "", 0, decoded_line, uu_check_mode), unknown_type);
}

}  // namespace
