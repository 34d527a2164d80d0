// Name matching under DOS file-name rules, lower-casing and the order of sorted matches.
#include "wildcard.hpp"
#include "argument_expansion.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MatchName, Table) {
    struct Case { const char* name; std::string pattern; int result; };
    const std::string list = "\x7F";  // an unquoted '{' in the pattern form
    const Case cases[] = {
        {"a.c", "*.c", 1}, {"B.C", "*.c", 1}, {"abc", "*.c", 0}, {"a.c.d", "*.c", 0},
        {"abc", "*", 1}, {"a.c", "*", 0}, {"", "*", 1},
        {"abc", "*.*", 1}, {"a.c", "*.*", 1}, {"a.b.c", "*.*", 0}, {"a.b.c", "*.*.*", 1},
        {"a.b", "*b", 0}, {"x", "x.*", 1}, {"x", "x.", 1}, {"x.y", "x", 0},
        {"xyz", "x?z", 1}, {"x.z", "x?z", 0}, {"xy", "x?z", 0},
        {"a.c", "?.c", 1}, {".c", "?.c", 0},
        // Sets: ranges, negation, ']' first, '-' last, case folded on both sides.
        {"b1.txt", "[a-c]*.txt", 1}, {"B1.TXT", "[a-c]*.txt", 1}, {"d1.txt", "[a-c]*.txt", 0},
        {"b1.txt", "[^a-c]*.txt", 0}, {"d1.txt", "[^a-c]*.txt", 1}, {"b", "[A-C]", 1},
        {"]x", "[]]x", 1}, {"-x", "[a-]x", 1}, {"ax", "[a-]x", 1}, {"bx", "[a-]x", 0},
        {"e", "[a-cx-z]", 0}, {"y", "[a-cx-z]", 1}, {"^", "[]^]", 1}, {".x", "[.]x", 0},
        // Malformed sets and lists give -1 only when the walk reaches them.
        {"abc", "[abc", -1}, {"a.c", "[a.c]x", -1}, {"a", "[a-", -1}, {"a", "[", -1},
        {"x", "y[abc", 0}, {"", "[abc", 0}, {"a.b", "a[", 0},
        {"ab", list + "a.b,c}", -1}, {"c", list + "a.b,c}", -1}, {"ab", list + "a,b", -1},
        {"a", "a" + list + "b", 0}, {"b", "a" + list + "b", 0},
        // Brace lists: the longest alternative wins and is never given back.
        {"abc.txt", list + "ab,abc}.txt", 1}, {"ab.txt", list + "ab,abc}.txt", 1},
        {"ABC.TXT", list + "ab,abc}.txt", 1}, {"abc", list + "a,ab}bc", 0},
        {"ac", list + "a,ab}c", 1}, {"abx", list + "ab,a}*", 1}, {"a", list + "ab}", 0},
        {"x*", list + "x*}", 1}, {"xy", list + "x*}", 0}, {"}", list + "}}", 1},
        // Shift-JIS characters: a lead byte with its trail byte is one character, whose
        // trail byte is never folded, taken for a separator or a wildcard.
        {"\x83\x41.txt", "?.txt", 1}, {"\x83\x41\x83\x42", "??", 1}, {"\x83\x41\x83\x42", "?", 0},
        {"\x83\x41", "[\x83\x40-\x83\x45]", 1}, {"\x83\x46", "[\x83\x40-\x83\x45]", 0},
        {"\x83\x41", "\x83\x61", 0}, {"\x83\x61", "\x83\x61", 1}, {"\x83\x5C", "*", 1},
        {"\x83\x5C", list + "\x83\x5C,x}", 1}, {"\x83" ".c", "?.c", 1}, {"\x83\x41", "\x83?", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xargs::match_name(c.name, c.pattern.c_str()), c.result)
            << "name \"" << c.name << "\", pattern \"" << c.pattern << "\"";
    }
}

TEST(MatchName, ManyStarsOnALongName) {
    // Each star may end anywhere in the name: tried naively, this takes years.
    std::string pattern;
    for (int i = 0; i < 20; ++i) pattern += "*a";
    const std::string name = std::string(250, 'a') + "b";
    EXPECT_EQ(xargs::match_name(name.c_str(), (pattern + "*c").c_str()), 0);
    EXPECT_EQ(xargs::match_name(name.c_str(), (pattern + "*b").c_str()), 1);
    EXPECT_EQ(xargs::match_name(name.c_str(), (pattern + "?[").c_str()), -1);
    EXPECT_EQ(xargs::match_name((std::string(250, 'a') + ".b").c_str(), (pattern + "*b").c_str()), 0);
}

TEST(MatchName, ARunOfStarsMatchesWhatOneStarMatches) {
    const std::string name = std::string(200, 'a') + ".b";
    for (const char* rest : {"", ".b", "a.b", "b", ".*", "?.b", "[a].b"}) {
        const std::string one = std::string("*") + rest;
        const std::string many = std::string(100000, '*') + rest;
        EXPECT_EQ(xargs::match_name(name.c_str(), many.c_str()), xargs::match_name(name.c_str(), one.c_str())) << rest;
    }
}

TEST(LowerAscii, FoldsLettersAndStepsOverShiftJisPairs) {
    struct Case { std::string text, lowered; };
    for (const Case& c : {
             Case{"/Bin/DeZarnX.EXE", "/bin/dezarnx.exe"},
             Case{"\x83\x41" "B", "\x83\x41" "b"},    // 'A' as a trail byte stays
             Case{"\x81" "A\x81", "\x81" "A\x81"},     // a lead byte takes any partner
             Case{"\xA0Z@[", "\xA0z@["},              // a half-width kana byte stands alone
         }) {
        std::string text = c.text;
        EXPECT_EQ(xargs::lower_ascii(text.data()), text.data());
        EXPECT_EQ(text, c.lowered);
    }
}

TEST(ComparePaths, UnsignedBytesAndPrefixesFirst) {
    EXPECT_LT(xargs::compare_paths("a", "b"), 0);
    EXPECT_GT(xargs::compare_paths("b", "a"), 0);
    EXPECT_EQ(xargs::compare_paths("abc", "abc"), 0);
    EXPECT_LT(xargs::compare_paths("ab", "abc"), 0);
    EXPECT_LT(xargs::compare_paths("z", "\x83\x41"), 0);
    EXPECT_LT(xargs::compare_paths("B", "a"), 0);
}

}  // namespace
