// The decoder's pure parts: header lines, header names, and the body line decoders, the
// latter also against a plain model of the unit rules.
#include "decoder.hpp"
#include "decoder_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

using namespace decoder_testing;

TEST(HeaderType, OnlyTheThreeExactPrefixes) {
    struct Case { std::string line; std::int16_t type; };
    // The result 0 means that the line is no header. The blank after the type is part of the
    // prefix, so a line feed or a zero byte in its place is refused; the length 12 keeps that zero
    // in the string.
    const std::vector<Case> cases = {
        {"begin 4649 a\n", 4649}, {"begin 86~ a\n", 86}, {"begin 24~ a\n", 24},
        {"begin 86~ \n", 86},          // an empty name is still a header line
        {"begin 86~  a\n", 86},        // the second blank belongs to the name
        {"begin 86~ ", 86},
        {"begin 86 a\n", 0}, {"begin 24 a\n", 0},  // no tilde
        {"begin 86~a\n", 0}, {"begin 4649a\n", 0}, {"begin 86~\n", 0}, {"begin 86~", 0},
        {"begin  86~ a\n", 0}, {"Begin 86~ a\n", 0}, {" begin 86~ a\n", 0}, {"begin\t86~ a\n", 0},
        {"begin 644 a\n", 0}, {"begin 46490 a\n", 0}, {"", 0},
        {std::string("begin 86~\0a\n", 12), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dezarn::header_type(c.line), c.type) << c.line;
    // The name starts right after the prefix: "begin 4649 " has 11 bytes, "begin 86~ " and "begin
    // 24~ " have 10.
    EXPECT_EQ(dezarn::header_name_start(4649), 11u);
    EXPECT_EQ(dezarn::header_name_start(86), 10u);
    EXPECT_EQ(dezarn::header_name_start(24), 10u);
}

TEST(HeaderNames, AbsoluteAndDotDotNamesLeaveTheDirectory) {
    // The test goes by components and does not resolve them: "a/../b" would stay inside but is
    // refused for its "..", and a doubled slash does not hide one.
    for (const char* name : {"/etc/passwd", "/", "..", "../x", "a/..", "a/../b", "./../x", "a/b/../../..",
                             "x//../y"}) {
        EXPECT_TRUE(dezarn::leaves_current_directory(name)) << name;
    }
    // A backslash is no separator, which matters for Shift-JIS names, where 0x5C can be the second
    // byte of a character. The empty name passes here and fails later, when the file is to be
    // made.
    for (const char* name : {"x", "a/b", "./x", "...", "..a", "a..", ".x", "a/.../b", "", " ..",
                             "..\\x", "a\\..\\b", "a//b", "\x83\x5C..\x83\x5C"}) {
        EXPECT_FALSE(dezarn::leaves_current_directory(name)) << name;
    }
}

// A line as the reader leaves it: its bytes, a zero byte and one more zero.
struct Stored {
    // A cell is read as two bytes, so the second zero keeps a read at the end of the line within
    // the string. length leaves both zeros out.
    explicit Stored(const std::string& line) : bytes(line + std::string(2, '\0')), length(line.size()) {}
    std::string bytes;
    std::size_t length;
};

struct Decoded {
    std::string bytes;
    // An empty optional means that the whole line decoded; the pair itself may consist of zero
    // bytes and so could not serve as that sign.
    std::optional<std::string> failed;  // the pair that was no cell
    bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Decoded& d) {
    os << d.bytes.size() << " bytes";
    // The mask removes the sign extension of a negative char, so 0xE9 prints as e9 and not as
    // ffffffe9.
    if (d.failed) os << ", failed at " << std::hex << (0xFF & (*d.failed)[0]) << " " << (0xFF & (*d.failed)[1]);
    return os;
}

Decoded decode(std::int16_t type, const std::string& line) {
    Stored s(line);
    // Decoding shrinks a line: four bytes of text give one byte in a pair, eight give three in a
    // group. A buffer of the line limit is therefore ample.
    unsigned char out[dezarn::line_limit];
    dezarn::LineDecoded d =
        type == zarn::type_86 ? dezarn::decode_group_line(s.bytes.data(), s.length, out)
                              : dezarn::decode_pair_line(s.bytes.data(), s.length,
                                                         type == zarn::type_24 ? zarn::kana_lookup() : zarn::kanji_lookup(), out);
    Decoded r{std::string(reinterpret_cast<char*>(out), d.bytes), std::nullopt};
    // failed_at points into the local line, so its two bytes are copied before that line goes
    // away.
    if (d.failed_at != nullptr) r.failed = std::string(d.failed_at, 2);
    return r;
}

const std::string lf = "\n";
const std::string lf_zero("\n\0", 2);
const std::string zeros(2, '\0');

TEST(LineDecoders, UnitRulesAndWhereTheyFail) {
    struct Case { std::int16_t type; std::string line; Decoded expected; const char* what; };
    const std::string abc = "abc";
    // In type 86, "abc" is the cells 24, 22, 9, 35: 24 * 4 + 22 / 16 = 97, then (22 mod 16) * 16 +
    // 9 / 4 = 98. A last group may stop after two or three cells, giving one or two bytes, but
    // only if a line feed follows. Without one, "abcab" fails at the zeros and its last two bytes
    // are lost.
    const std::vector<Case> cases = {
        {4649, cells_of(4649, abc) + lf, {abc, {}}, "pairs"},
        {24, cells_of(24, abc) + lf, {abc, {}}, "kana pairs"},
        {86, cells_of(86, abc) + lf, {abc, {}}, "a group"},
        {4649, lf, {"", {}}, "an empty line gives nothing"},
        {4649, kanji(4) + kanji(1) + lf, {"\x01", {}}, "the first cell counts modulo 4"},
        {24, kana(63) + kana(63) + lf, {"\xFF", {}}, "first cell 63"},
        {4649, cells_of(4649, "ab") + kanji(1) + lf, {"ab", lf_zero}, "an odd number of cells"},
        {24, cells_of(24, "ab") + kana(1) + lf, {"ab", lf_zero}, "an odd number of kana cells"},
        {4649, kanji(1) + kanji(33) + kana(1) + kana(33) + lf, {"a", kana(1)}, "a kana cell in kanji"},
        {24, kana(1) + kana(33) + kana(1) + kanji(33) + lf, {"a", kanji(33)}, "a kanji cell in kana"},
        {4649, kanji(1) + kanji(64) + lf, {"", kanji(64)}, "kanji cell 64 is no cell"},
        {86, cells_of(86, abc) + kanji(69) + kanji(0) + lf, {abc, kanji(69)}, "kanji cell 69 is no cell"},
        {86, cells_of(86, "a") + lf, {"a", {}}, "two cells give a byte"},
        {86, cells_of(86, "ab") + lf, {"ab", {}}, "three cells give two"},
        {86, cells_of(86, "abca") + lf, {"abca", {}}, "six cells"},
        {86, cells_of(86, abc) + kanji(24) + lf, {abc, lf_zero}, "five cells write three bytes, then fail"},
        {86, kanji(24) + lf, {"", lf_zero}, "one cell"},
        {86, cells_of(86, abc) + kanji(24) + kanji(22) + kanji(9) + kana(0) + lf, {abc, kana(0)},
         "a group that fails writes nothing"},
        {86, cells_of(86, abc) + kanji(24) + kanji(22) + kana(0) + lf, {abc, kana(0)}, "nor does a short one"},
        // A last line without its line end: the zero byte ends it and is no cell.
        {4649, cells_of(4649, "ab"), {"ab", zeros}, "pairs without a line end"},
        {86, cells_of(86, abc), {abc, zeros}, "groups without a line end"},
        {86, cells_of(86, "abcab"), {abc, zeros}, "the short last group is lost"},
        {4649, kanji(1) + std::string("\0x", 2) + lf, {"", std::string("\0x", 2)}, "a zero byte in the line"},
        {4649, kanji(1) + kanji(33) + "\r" + lf, {"a", "\r\n"}, "a lone CR"},
        {86, kanji(24) + kanji(22) + " " + kanji(9) + lf, {"", " \x8D"}, "a blank between cells"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.type, c.line), c.expected) << c.what;
}

TEST(LineDecoders, ALineCutByTheReadFailsAtTheLoneLeadByte) {
    // 4095 bytes of a longer line: whole cells, then the lead byte of the next one.
    std::string pairs = cells_of(4649, std::string(1023, 'a')) + kanji(1) + static_cast<char>(0xE9);
    ASSERT_EQ(pairs.size(), 4095u);
    // The lone first cell before the lead byte gives nothing, so the 1,023 bytes of the finished
    // pairs remain.
    EXPECT_EQ(decode(4649, pairs), (Decoded{std::string(1023, 'a'), std::string("\xE9\0", 2)}));
    std::string groups = cells_of(86, std::string(1535, 'a')) + static_cast<char>(0xE9);
    ASSERT_EQ(groups.size(), 4095u);
    // 1,535 bytes are 511 groups and three cells more; those three are dropped when the fourth
    // fails, which leaves 511 * 3 = 1,533.
    EXPECT_EQ(decode(86, groups), (Decoded{std::string(1533, 'a'), std::string("\xE9\0", 2)}));
}

// The unit rules as plainly as they can be said, without the format's packing: a linear
// search for each cell, one lookup after the other, and once all of a group's cells are
// found its bytes are the top bits of their six-bit values in a row (86~: a cell fewer,
// a byte fewer); in 4649 and 24~ a byte is the two low bits of the first cell and the six
// of the second.
int model_find(const std::string& b, std::size_t at, std::int16_t type) {
    // Two bytes are read from at on, so the caller has to pad the line.
    auto lead = static_cast<unsigned char>(b[at]), trail = static_cast<unsigned char>(b[at + 1]);
    for (int i = 0; i < 64; ++i) {
        const auto number = static_cast<std::size_t>(i);
        const zarn::Cell& c = type == zarn::type_24 ? zarn::kana_alphabet[number] : zarn::kanji_alphabet[number];
        if (c.lead == lead && c.trail == trail) return i;
    }
    return -1;
}

Decoded model_decode(std::int16_t type, const std::string& line) {
    std::string b = line + std::string(2, '\0');
    Decoded r;
    const bool groups = type == zarn::type_86;
    for (std::size_t p = 0; b[p] != '\n';) {
        std::uint32_t bits = 0;
        int found = 0;
        // In 86~ the third and fourth cells are absent where the line ends.
        while (found < (groups ? 4 : 2) && !(found >= 2 && b[p] == '\n')) {
            const int cell = model_find(b, p, type);
            if (cell < 0) {
                r.failed = b.substr(p, 2);
                return r;
            }
            bits = bits << 6 | static_cast<std::uint32_t>(cell);
            ++found;
            p += 2;
        }
        if (!groups) {
            r.bytes += static_cast<char>((bits >> 6 & 3) << 6 | (bits & 63));
            continue;
        }
        bits <<= 6 * (4 - found);
        for (int k = 0; k < found - 1; ++k) r.bytes += static_cast<char>(bits >> (16 - 8 * k) & 0xFF);
        if (found < 4) break;
    }
    return r;
}

// Lines of cells with now and then something that is no cell, a line end or none.
std::string random_line(std::mt19937& gen, std::int16_t type) {
    std::string s;
    int cells = static_cast<int>(gen() % 60);
    for (int i = 0; i < cells; ++i) {
        // About three cells in 200 are replaced by something that may not fit; the single byte of
        // pick 2 also shifts the cells after it by one byte.
        unsigned pick = static_cast<unsigned>(gen() % 200);
        if (pick == 0) s += kana(static_cast<int>(gen() % 64));
        else if (pick == 1) s += kanji(static_cast<int>(gen() % 70));
        else if (pick == 2) s += static_cast<char>(gen() % 256);
        else s += type == zarn::type_24 ? kana(static_cast<int>(gen() % 64)) : kanji(static_cast<int>(gen() % 64));
    }
    // One line in eight, on average, lacks its line feed, which exercises the failure at the
    // zeros.
    if (gen() % 8 != 0) s += '\n';
    return s;
}

TEST(LineDecoders, AgreeWithThePlainModel) {
    // The fixed seed makes the same lines in each run, so the line number in a failure is enough
    // to find the line again.
    std::mt19937 gen(11);
    for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
        for (int i = 0; i < 20000; ++i) {
            std::string line = random_line(gen, type);
            ASSERT_EQ(decode(type, line), model_decode(type, line)) << type << " line " << i;
        }
    }
}

}  // namespace
