// Names in a UTF-8 locale: their Shift-JIS form, their spelling on disk, and cuts that
// never split a character; in any other locale, bytes as they come.
#include "charset.hpp"
#include "fixed_text.hpp"
#include "locale_names.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using host::Spelling;

const host::LocaleNames utf8_locale(true);
const host::LocaleNames other_locale(false);

struct FormCase {
    const char* what;
    std::string name;
    std::string form;  // its bytes in zarn text
    Spelling spelling;
    std::string shown;  // the spelling of that form on disk and in messages
};

// Names as a user types them in a UTF-8 locale, and names as they arrive in Shift-JIS.
const FormCase form_cases[] = {
    {"ASCII", "photo.jpg", "photo.jpg", Spelling::in_shift_jis, "photo.jpg"},
    {"Japanese", "夏休み.jpg", "\x89\xc4\x8bx\x82\xdd.jpg", Spelling::in_shift_jis, "夏休み.jpg"},
    {"trail bytes 5C", "ソ表能.txt", "\x83\\\x95\\\x94\\.txt", Spelling::in_shift_jis, "ソ表能.txt"},
    {"trail byte 7C and |", "ポ|.txt", "\x83||.txt", Spelling::in_shift_jis, "ポ|.txt"},
    {"ideographic space", "会議　メモ", "\x89\xef\x8b" "c\x81@\x83\x81\x83\x82", Spelling::in_shift_jis, "会議　メモ"},
    {"half-width kana", "ｶﾅ", "\xb6\xc5", Spelling::in_shift_jis, "ｶﾅ"},
    {"no form: an emoji", "😀.png", "😀.png", Spelling::in_utf8, "😀.png"},
    {"no form and no Shift-JIS: Latin", "Ångström", "Ångström", Spelling::in_utf8, "Ångström"},
    // Bytes that read both ways are Shift-JIS unless their UTF-8 is of characters code
    // page 932 has: half-width katakana stay, a Latin name from a UTF-8 sender does not.
    {"half-width kana that read as UTF-8 ý", "\xc3\xbd.txt", "\xc3\xbd.txt", Spelling::in_shift_jis, "ﾃｽ.txt"},
    {"and with a trail byte 5C", "\xc3\xbd\xc4\x95\\.txt", "\xc3\xbd\xc4\x95\\.txt", Spelling::in_shift_jis,
     "ﾃｽﾄ表.txt"},
    {"Latin that reads as half-width kana", "café", "café", Spelling::in_shift_jis, "cafﾃｩ"},
    // In Shift-JIS a four-byte character would be of the user-defined area: no name.
    {"an emoji that reads as user-defined Shift-JIS", "🎉.png", "🎉.png", Spelling::in_utf8, "🎉.png"},
    {"a character without a form spoils the whole", "夏😀", "夏😀", Spelling::in_utf8, "夏😀"},
    // Code page 932 would give the yen sign as '\' and the overline as '~'.
    {"no form: yen sign", "¥100", "¥100", Spelling::in_utf8, "¥100"},
    {"no form: overline", "a‾b", "a‾b", Spelling::in_utf8, "a‾b"},
    // glibc leaves the tag characters out of the conversion.
    {"no form: a tag character", "a\xf3\xa0\x81\xbf" "b", "a\xf3\xa0\x81\xbf" "b", Spelling::in_utf8,
     "a\xf3\xa0\x81\xbf" "b"},
    // Two characters share one Shift-JIS form; it comes back as code page 932 spells it.
    {"wave dash", "〜", "\x81`", Spelling::in_shift_jis, "～"},
    {"Shift-JIS from a DOS sender", "\x93\xfa\x96{.txt", "\x93\xfa\x96{.txt", Spelling::in_shift_jis, "日本.txt"},
    {"NEC row 13 duplicate", "\x87\x90", "\x87\x90", Spelling::in_shift_jis, "≒"},
    {"no UTF-8 spelling: lone lead byte", "a\x83", "a\x83", Spelling::in_shift_jis, "a\x83"},
    {"no UTF-8 spelling: byte 80", "\x80.txt", "\x80.txt", Spelling::in_shift_jis, "\x80.txt"},
    {"no UTF-8, but Shift-JIS", "\xc0\xaf", "\xc0\xaf", Spelling::in_shift_jis, "ﾀｯ"},
    {"empty", "", "", Spelling::in_shift_jis, ""},
};

TEST(LocaleNames, ShiftJisFormAndLocalSpellingInAUtf8Locale) {
    for (const FormCase& c : form_cases) {
        host::SpelledName form = utf8_locale.shift_jis_form(c.name);
        EXPECT_EQ(form.bytes, c.form) << c.what;
        EXPECT_EQ(form.spelling, c.spelling) << c.what;
        host::SpelledName shown = utf8_locale.local_spelling(form);
        EXPECT_EQ(shown.bytes, c.shown) << c.what;
        // Only a name left as bytes keeps its Shift-JIS spelling.
        EXPECT_EQ(shown.spelling, host::is_utf8(c.shown) ? Spelling::in_utf8 : Spelling::in_shift_jis) << c.what;
    }
}

TEST(LocaleNames, BytesAsTheyComeInAnyOtherLocale) {
    for (const FormCase& c : form_cases) {
        host::SpelledName form = other_locale.shift_jis_form(c.name);
        EXPECT_EQ(form.bytes, c.name) << c.what;
        EXPECT_EQ(form.spelling, Spelling::in_shift_jis) << c.what;
        host::SpelledName shown = other_locale.local_spelling(form);
        EXPECT_EQ(shown.bytes, c.name) << c.what;
        EXPECT_EQ(shown.spelling, Spelling::in_shift_jis) << c.what;
    }
}

TEST(LocaleNames, CharacterLengths) {
    struct Case {
        std::string text;
        Spelling spelling;
        std::size_t length;
    };
    const Case cases[] = {
        {"", Spelling::in_shift_jis, 0},
        {"a", Spelling::in_shift_jis, 1},
        {"\x83\\x", Spelling::in_shift_jis, 2},
        {"\x83/", Spelling::in_shift_jis, 1},  // '/' is no trail byte
        {"\x83", Spelling::in_shift_jis, 1},   // never past the end
        {"\xb6\xc5", Spelling::in_shift_jis, 1},
        {"\xe3\x82\xbd", Spelling::in_shift_jis, 2},
        {"", Spelling::in_utf8, 0},
        {"a", Spelling::in_utf8, 1},
        {"\xc2\xa5", Spelling::in_utf8, 2},
        {"\xe3\x82\xbd", Spelling::in_utf8, 3},
        {"\xf0\x9f\x98\x80", Spelling::in_utf8, 4},
        {"\xe3\x82", Spelling::in_utf8, 1},  // cut off
        {"\xbd", Spelling::in_utf8, 1},
        {"\xe0\x80\xaf", Spelling::in_utf8, 1},      // a longer form of '/'
        {"\xed\xa0\x80", Spelling::in_utf8, 1},      // a surrogate
        {"\xf4\x90\x80\x80", Spelling::in_utf8, 1},  // past U+10FFFF
        {"\xf4\x8f\xbf\xbf", Spelling::in_utf8, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(host::character_length(c.text, c.spelling), c.length) << c.text;
}

TEST(LocaleNames, CharactersNotToBeSeen) {
    struct Case {
        std::string text;
        std::size_t format, c1;
    };
    const Case cases[] = {
        {"\u200b", 3, 0}, {"\u200f", 3, 0}, {"\u2010", 0, 0}, {"\u202a", 3, 0}, {"\u202e.txt", 3, 0},
        {"\u202f", 0, 0}, {"\u2060", 3, 0}, {"\u2069", 3, 0}, {"\u206a", 0, 0}, {"\ufeff", 3, 0},
        {"\xe2\x80", 0, 0}, {"\xc2\x80", 0, 2}, {"\xc2\x9b[", 0, 2}, {"\xc2\xa0", 0, 0}, {"\x9b", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::format_character_length(c.text), c.format) << testing::PrintToString(c.text);
        EXPECT_EQ(host::c1_control_length(c.text), c.c1) << testing::PrintToString(c.text);
    }
}

TEST(LocaleNames, CutsKeepWholeCharacters) {
    struct Case {
        std::string text;
        std::size_t limit;
        Spelling spelling;
        std::size_t kept;
    };
    const Case cases[] = {
        {"\x89\xc4\x8bx\x82\xdd", 3, Spelling::in_shift_jis, 2},
        {"\x89\xc4\x8bx\x82\xdd", 4, Spelling::in_shift_jis, 4},
        {"\x89\xc4\x8bx\x82\xdd", 9, Spelling::in_shift_jis, 6},
        {"ab\x83\\", 3, Spelling::in_shift_jis, 2},
        {"😀😀😀", 8, Spelling::in_utf8, 8},
        {"😀😀😀", 7, Spelling::in_utf8, 4},
        {"😀😀😀", 3, Spelling::in_utf8, 0},
        {"a\xe3\x82", 2, Spelling::in_utf8, 2},  // bytes that start no character go one by one
        {"", 5, Spelling::in_utf8, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(host::whole_characters(c.text, c.limit, c.spelling), c.kept) << c.text;
}

// The walk of UTF-8 agrees with glibc's own reading of it on random short texts, weighted
// towards the bytes where the rules sit.
TEST(LocaleNames, Utf8AsIconvReadsIt) {
    const unsigned char interesting[] = {0x00, 0x2f, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2,
                                         0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
    std::mt19937 random(14);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 6, '\0');
        for (char& c : text) c = static_cast<char>(interesting[random() % sizeof interesting]);
        EXPECT_EQ(host::is_utf8(text), host::convert_charset(text, host::utf8, "UTF-16LE").has_value())
            << testing::PrintToString(text);
    }
}

TEST(LocaleNames, LocaleNamesThatSayUtf8) {
    struct Case {
        const char* name;
        bool utf8;
    };
    const Case cases[] = {
        {"xx_YY.UTF-8", true}, {"ja_JP.utf8", true},   {"ja_JP.Utf-8", true}, {"C.UTF-8", true},
        {"en_US.UTF-8@euro", true}, {"ja_JP.eucJP", false}, {"ja_JP.SJIS", false}, {"ja_JP", false},
        {"UTF-8", false},      {"C", false},           {"xx.UTF-16", false},  {"xx.UTF-8x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(host::is_utf8_locale_name(c.name), c.utf8) << c.name;
}

}  // namespace
