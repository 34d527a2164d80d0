// The name rules on their own: stripping, the relative path, the 8.3 cleaning and the
// cuts, in either spelling and with long names.
#include "name_rules.hpp"
#include "sizes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dezarnx;
using host::Spelling;

std::string cleaned(const char* source, bool final_dot) {
    char out[2 * path_size];
    clean_path(out, source, final_dot, NameRules{});
    return out;
}

TEST(CleanPath, MakesDosNamesComponentByComponent) {
    struct Case {
        const char* source;
        const char* expected;
        bool final_dot = false;
    };
    const Case cases[] = {
        {"longfilename.text", "longfile.tex"},
        {"my file+1.txt", "my_file_.txt"},
        {".profile", "_profile"},
        {"dir/.profile", "dir/_profile"},
        {"archive.tar.Z", "archive.taZ"},
        {"a.tarball.z", "a.taz"},
        {"a.b.c", "a_b.c"},
        {"name.tar.gz", "name_tar.gz"},
        {"ab;c=d[e].f", "ab_c_d_e.f"},
        {"!#$&'()-@^_{}~", "!#$&'()-"},
        // Half-width katakana stay; a lead byte without its trail byte, 80, A0, FD do not.
        {"\xB1\xB2\x81 \x80\xA0\xFD", "\xB1\xB2_____"},
        // A two-byte character that does not fit whole is dropped whole (\x8A\xBF is 漢).
        {"abcdefg\x8A\xBF.txt", "abcdefg.txt"},
        {"a.bc\x8A\xBF", "a.bc"},
        // 表 is 95 5C: its trail byte is no separator.
        {"\x95\x5C\x8E\xA6.txt", "\x95\x5C\x8E\xA6.txt"},
        {"dir\\\x95\x5C\\x", "dir/\x95\x5C/x"},
        {"a//b\\\\c", "a/b/c"},
        {"C:x", "C:x"},
        {"1:x", "1_x"},
        {"./a/../b", "./a/../b"},
        {"x/..", "x/_."},
        {"x/.", "x/_"},
        {"x/..", "x/..", true},
        {"x/.", "x/.", true},
        // E2 80 8E is U+200E in UTF-8; here it is 窶 and the lead byte of 司 (8E 5C), which
        // goes with it, so its 5C never stands alone as a separator. Before an ASCII byte
        // (a UTF-8 name read as bytes) that byte stays.
        {"\xE2\x80\x8E\\../x", "__./x"},
        {"a\xE2\x80\x8B" "fdp.exe", "a_fdp.exe"},
        {"\xE2\x80\xAE.txt", "_.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleaned(c.source, c.final_dot), c.expected) << c.source;
}

// A name left in UTF-8 (it has no Shift-JIS form) is walked as UTF-8: its characters stay
// whole where a walk in Shift-JIS pairs would split them; a byte that starts no character
// is no name byte. With -l a name keeps every byte a name may hold here, dots and marks
// included, but controls and a dot at its start; a component is cut only at 255 bytes,
// before its extension (and the number of a taken name) while it has a character there.
// Format characters, which make a name read otherwise than it is, never stay.
TEST(CleanPath, InEachSpellingAndWithLongNames) {
    const std::string kanji_130 = [] {
        std::string s;
        for (int i = 0; i < 130; ++i) s += "\x8A\xBF";
        return s;
    }();
    struct Case {
        std::string source;
        std::string expected;
        Spelling spelling = Spelling::in_utf8;
        bool long_names = false;
    };
    const Case cases[] = {
        {"Ångström.txt", "Ångstr.txt"},
        {"Ångström.txt", "\xC3\x85ngstr\xC3.txt", Spelling::in_shift_jis},  // as bytes, in the C locale
        {"😀😀😀.png", "😀😀.png"},
        {"¥100 yen.txt", "¥100_ye.txt"},
        {"a\xC3(\xB1.txt", "a_(_.txt"},
        {"a\xB1.txt", "a\xB1.txt", Spelling::in_shift_jis},
        {"Quarterly Report 2026.pdf", "Quarterly Report 2026.pdf", Spelling::in_shift_jis, true},
        {"my file+1;2.txt", "my file+1;2.txt", Spelling::in_shift_jis, true},
        {"Invoice #123, final.pdf", "Invoice #123, final.pdf", Spelling::in_shift_jis, true},
        {"a=[b]\"c\"%*?<>|`.txt", "a=[b]\"c\"%*?<>|`.txt", Spelling::in_shift_jis, true},
        {"archive.tar.Z", "archive.tar.Z", Spelling::in_shift_jis, true},
        {"archive.tar.gz", "archive.tar.gz", Spelling::in_shift_jis, true},
        {"10.23.45.png", "10.23.45.png", Spelling::in_shift_jis, true},
        {"a.b.c", "a.b.c", Spelling::in_shift_jis, true},
        {"trailing. ", "trailing. ", Spelling::in_shift_jis, true},
        {"10:30.txt", "10:30.txt", Spelling::in_shift_jis, true},
        {".profile", "_profile", Spelling::in_shift_jis, true},
        {"x/..", "x/_.", Spelling::in_shift_jis, true},
        {"x/.", "x/_", Spelling::in_shift_jis, true},
        {"a\tb\x1b[0m\x7f.txt", "a_b_[0m_.txt", Spelling::in_shift_jis, true},
        // Bytes of no character stay as bytes: a lone lead byte, 80, A0, FD to FF.
        {"\x81 \x80\xA0\xFD\xFF", "\x81 \x80\xA0\xFD\xFF", Spelling::in_shift_jis, true},
        {"\xE9\x80\xA0\xFF", "\xE9\x80\xA0\xFF", Spelling::in_utf8, true},
        {"invoice\u202efdp.exe", "invoice_fdp.exe", Spelling::in_utf8, true},
        {"invoice\u202efdp.exe", "invoice_fdp.exe", Spelling::in_shift_jis, true},
        {"\xE2\x80\x8E\\../x", "_../x", Spelling::in_shift_jis, true},
        {"invoice\u200bfdp.exe", "invoice_fdp.exe", Spelling::in_shift_jis, true},
        {"\ufeffa\u200bb\u2066c\u2069.txt", "_a_b_c_.txt", Spelling::in_utf8, true},
        {"a\u0085b\u009b.txt", "a_b_.txt", Spelling::in_utf8, true},
        {"invoice\u202efdp.exe", "invoice_.exe", Spelling::in_utf8},
        {"a\u009b.txt", "a_.txt", Spelling::in_utf8},
        // In Shift-JIS C2 is ﾂ, and the bytes after it another character.
        {"\xC2\x88\x9F.txt", "\xC2\x88\x9F.txt", Spelling::in_shift_jis, true},
        {"dir.d/longfilename.text", "dir.d/longfilename.text", Spelling::in_shift_jis, true},
        {std::string(260, 'a') + ".txt", std::string(251, 'a') + ".txt", Spelling::in_shift_jis, true},
        {std::string(300, 'b'), std::string(255, 'b'), Spelling::in_shift_jis, true},
        // Strings first, not literals: g++ 12 warns of an overlap (-Wrestrict) that is none.
        {std::string("a") + kanji_130, std::string("a") + kanji_130.substr(0, 254), Spelling::in_shift_jis, true},
        {kanji_130, kanji_130.substr(0, 254), Spelling::in_shift_jis, true},
        {std::string("x.") + std::string(300, 'e'), std::string("x.") + std::string(253, 'e'), Spelling::in_shift_jis, true},
        {std::string(300, 'r') + ".tar.gz", std::string(252, 'r') + ".gz", Spelling::in_shift_jis, true},
        {std::string(300, 'n') + ".007.pdf", std::string(247, 'n') + ".007.pdf", Spelling::in_shift_jis, true},
        {std::string(300, 'n') + ".07.pdf", std::string(251, 'n') + ".pdf", Spelling::in_shift_jis, true},
    };
    for (const Case& c : cases) {
        NameRules rules;
        rules.long_names = c.long_names;
        char out[400];
        clean_path(out, c.source.c_str(), false, rules, c.spelling);
        EXPECT_EQ(out, c.expected) << c.source;
    }
}

// What a header name keeps of its directories, and how that is kept below the output
// directory: no way up or out of it, whatever the separators and characters.
TEST(NameRules, StripsDirectoriesThenStaysBelow) {
    constexpr int all = 1024;
    struct Case {
        int strip_level;
        const char* name;
        const char* stripped;
        const char* relative;
    };
    const Case cases[] = {
        {all, "dir/sub/file.txt", "file.txt", "file.txt"},
        {1, "dir/sub/file.txt", "sub/file.txt", "sub/file.txt"},
        {0, "dir\\sub/file.txt", "dir\\sub/file.txt", "dir\\sub/file.txt"},
        {-2, "dir/file.txt", "dir/file.txt", "dir/file.txt"},
        {all, "dir/", "", ""},
        // 表 and ソ end in 5C, which is no separator there; a lead byte without its trail
        // byte takes no separator as one.
        {all, "\x95\x5C.txt", "\x95\x5C.txt", "\x95\x5C.txt"},
        {all, "\x83\x5C\\x", "x", "x"},
        {all, "\x81/x", "x", "x"},
        {0, "../x", "../x", "x"},
        {0, "/x", "/x", "x"},
        {0, "\\\\x", "\\\\x", "x"},
        {0, "..//x", "..//x", "x"},
        {0, "/../a/../../b", "/../a/../../b", "a/b"},
        {0, "a/..", "a/..", "a/.."},  // the last ".." is clean_path's
        {0, "C:x", "C:x", "C_x"},
        {0, "a:b/c:", "a:b/c:", "a_b/c_"},
        {-1, "C:x", "C:x", "C:x"},  // -1: with long names, which keep colons
        {-1, "../10:30/a:b", "../10:30/a:b", "10:30/a:b"},
        {all, "a/b\x8A\xBF", "b\x8A\xBF", "b\x8A\xBF"},
    };
    for (const Case& c : cases) {
        const bool long_names = c.strip_level == -1;
        const char* stripped = strip_directories(c.name, long_names ? 0 : c.strip_level, Spelling::in_shift_jis);
        EXPECT_STREQ(stripped, c.stripped) << c.name;
        char relative[path_size];
        make_relative(relative, stripped, Spelling::in_shift_jis, long_names);
        EXPECT_STREQ(relative, c.relative) << c.name;
    }
}

TEST(CutPoint, CutsBeforeTheFirstCharacterThatWouldNotFit) {
    const char run[] = "abcdefg\x8A\xBF";
    EXPECT_EQ(cut_point(run, run + 9, 9), nullptr);
    EXPECT_EQ(cut_point(run, run + 9, 8), run + 7);
    EXPECT_EQ(cut_point(run, run + 9, 7), run + 7);
    EXPECT_EQ(cut_point(run, run + 9, 6), run + 6);
}

TEST(UpperCaseName, ChangesAsciiLettersOnly) {
    char path[] = "dir/a.txt\x82\x61z";  // 82 61 is a two-byte character
    upper_case_name(path);
    EXPECT_STREQ(path, "DIR/A.TXT\x82\x61Z");
    // Walked in UTF-8, the last byte of Á (C3 81) takes no letter after it as a partner.
    char utf8[] = "Áb.txt";
    upper_case_name(utf8, Spelling::in_utf8);
    EXPECT_STREQ(utf8, "ÁB.TXT");
}

}  // namespace
