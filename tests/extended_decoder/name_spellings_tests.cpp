// Names spelled on disk and in messages, with the locale's way with names given: in a
// UTF-8 locale each component of a Shift-JIS form in UTF-8, in any other as its bytes.
#include "name_spellings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dezarnx;
using host::Spelling;

const host::LocaleNames utf8_locale(true);
const host::LocaleNames c_locale(false);

TEST(NameSpellings, EachComponentSpelledTheSeparatorsAsTheyAre) {
    struct Case {
        std::string form;
        std::string utf8;  // shown in a UTF-8 locale
    };
    const Case cases[] = {
        {"dir/\x93\xfa\x96{.txt", "dir/日本.txt"},
        {"\x8f\x6f\\\x8e\xca\x90^", "出\\写真"},  // a backslash is a separator there too
        {"\x95\x5C/x", "表/x"},                   // 5C of 表 is no separator
        {"\x85\x40.txt/\x93\xfa", "\x85\x40.txt/日"},  // no UTF-8 spelling: the component stays
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_path(c.form, Spelling::in_shift_jis, utf8_locale), c.utf8) << c.form;
        EXPECT_EQ(shown_path(c.form, Spelling::in_shift_jis, c_locale), c.form) << c.form;
    }
    // A name with no Shift-JIS form is walked and shown as UTF-8.
    EXPECT_EQ(shown_path("😀/é", Spelling::in_utf8, utf8_locale), "😀/é");
}

// A header name shows alike whether it came in Shift-JIS or re-encoded to UTF-8.
TEST(NameSpellings, ShownNamesOfEitherSpelling) {
    EXPECT_EQ(shown_name("\x93\xfa\x96{.txt", utf8_locale), "日本.txt");
    EXPECT_EQ(shown_name("日本.txt", utf8_locale), "日本.txt");
    EXPECT_EQ(shown_name("\x93\xfa\x96{.txt", c_locale), "\x93\xfa\x96{.txt");
    EXPECT_EQ(shown_name("日本.txt", c_locale), "日本.txt");
}

// On disk a component is cut to what a file system takes, in its UTF-8 spelling, before
// its extension; the form is not cut.
TEST(NameSpellings, OnDiskAtMost255Bytes) {
    std::string kanji_100;
    std::string utf8_83;
    for (int i = 0; i < 100; ++i) kanji_100 += "\x8A\xBF";  // 漢, 3 bytes in UTF-8
    for (int i = 0; i < 83; ++i) utf8_83 += "漢";
    EXPECT_EQ(disk_spelling(kanji_100 + ".txt", Spelling::in_shift_jis, utf8_locale), utf8_83 + ".txt");
    EXPECT_EQ(disk_spelling(kanji_100, Spelling::in_shift_jis, utf8_locale), utf8_83 + "漢漢");
    EXPECT_EQ(disk_spelling(kanji_100, Spelling::in_shift_jis, c_locale), kanji_100);
}

TEST(NameSpellings, TypedTextIsUtf8OnlyInAUtf8Locale) {
    EXPECT_EQ(typed_spelling("出力", utf8_locale), Spelling::in_utf8);
    EXPECT_EQ(typed_spelling("out", utf8_locale), Spelling::in_utf8);
    EXPECT_EQ(typed_spelling("\x8f\x6f", utf8_locale), Spelling::in_shift_jis);
    EXPECT_EQ(typed_spelling("出力", c_locale), Spelling::in_shift_jis);
}

// The walk's path: the form and the disk spelling side by side, cut back together.
TEST(SpelledPath, KeepsTheFormAndItsSpellingInStep) {
    char form[path_size];
    char disk[shown_path_size];
    SpelledPath path{form, disk, Spelling::in_shift_jis, utf8_locale};
    path.cut_back(0, 0);
    ASSERT_TRUE(path.append("out/", true));
    ASSERT_TRUE(path.append("\x93\xfa"));
    EXPECT_STREQ(form, "out/\x93\xfa");
    EXPECT_STREQ(disk, "out/日");
    path.cut_back(4, 4);
    EXPECT_STREQ(form, "out/");
    EXPECT_STREQ(disk, "out/");
    // The form may take path_size - 1 bytes, and no more.
    EXPECT_TRUE(path.append(std::string(path_size - 1 - 4, 'a')));
    EXPECT_FALSE(path.append("b"));
    EXPECT_EQ(path.form_length, path_size - 1);
}

}  // namespace
