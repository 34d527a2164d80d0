// Names of Mac files: Mac Japanese kept as code page 932, Mac Roman spelled anew, and no
// separator left in either.
#include "mac_names.hpp"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

// The C library's own Mac Roman, as a peer.
std::string iconv_mac_roman(const std::string& text) {
    iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
    std::string in = text, out(text.size() * 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return r == static_cast<std::size_t>(-1) ? "?" : out.substr(0, out.size() - ol);
}

TEST(MacNames, MacRomanByAppleTableAsTheCLibraryHasIt) {
    for (int b = 0; b < 256; ++b) {
        // Apple's table has the increment sign where glibc has a capital delta, and the
        // Apple logo at U+F8FF where glibc has a private use character of its own.
        if (b == 0xC6 || b == 0xF0) continue;
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(binhex::mac_roman_to_utf8(byte), iconv_mac_roman(byte)) << std::hex << b;
    }
    EXPECT_EQ(binhex::mac_roman_to_utf8("\xC6\xF0"), "\xE2\x88\x86\xEF\xA3\xBF");
}

TEST(MacNames, JapaneseOrRomanAndNoSeparators) {
    struct Case {
        const char* what;
        std::string mac, form;
    } cases[] = {
        {"ASCII", "Read Me", "Read Me"},
        {"Mac Japanese: code page 932 as it is", "\x83\x65\x83\x4C\x83\x58\x83\x67.sit", "\x83\x65\x83\x4C\x83\x58\x83\x67.sit"},
        {"a trail byte 0x5C is no separator", "\x83\x5C\x83\x74\x83\x67", "\x83\x5C\x83\x74\x83\x67"},
        {"Caf\xC3\xA9: 0x8E has no partner, so Mac Roman", "Caf\x8E", "Caf\xC3\xA9"},
        {"R\xC3\xA9sum\xC3\xA9: a pair then a lone lead byte", "R\x8Esum\x8E", "R\xC3\xA9sum\xC3\xA9"},
        {"Mac Roman with a code page 932 form: \xE2\x88\x9E\xC2\xB1", "\xB0\xB1", "\x81\x87\x81\x7D"},
        {"and one without: \xE2\x88\x9E \xE2\x80\xA2", "\xB0 \xA5", "\xE2\x88\x9E \xE2\x80\xA2"},
        {"half-width kana alone are Mac Roman", "\xB1\xB2", "\xC2\xB1\xE2\x89\xA4"},
        {"a slash and a backslash", "a/b\\c", "a_b_c"},
        {"the same in a Japanese name", "\x83\x65/\\", "\x83\x65__"},
        {"a pair, then a byte that is no code page 932", "\x82\xA0\xFD", "\xC3\x87\xE2\x80\xA0\xCB\x9D"},
    };
    for (const Case& c : cases) EXPECT_EQ(binhex::mac_name_form(c.mac), c.form) << c.what;
}

}  // namespace
