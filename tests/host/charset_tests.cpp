// Names from one character set to another, whole or not at all.
#include "charset.hpp"

#include <gtest/gtest.h>

namespace {

// One conversion, with what naming the row in a failure message.
struct Case {
    const char* what;
    std::string text;
    const char* from;
    const char* to;
    // nullopt means the conversion must be refused. An empty string is a success, so the two must
    // not be confused: the first row expects "".
    std::optional<std::string> expected;
};

TEST(ConvertCharset, WholeOrNothing) {
    // Input that ends inside a character gives nullopt, not the part before it: "a\x83" must not
    // come back as "a". Into ISO-2022-JP the result must also end with ESC ( B, the return to
    // ASCII, which no input character stands for.
    const Case cases[] = {
        {"empty", "", host::utf8, host::code_page_932, ""},
        {"ASCII stays", "photo.jpg", host::utf8, host::code_page_932, "photo.jpg"},
        // ソ and 表: their trail byte is 5C, the backslash.
        {"trail byte 5C", "\xe3\x82\xbd\xe8\xa1\xa8.txt", host::utf8, host::code_page_932, "\x83\x5c\x95\x5c.txt"},
        {"back to UTF-8", "\x83\x5c\x95\x5c.txt", host::code_page_932, host::utf8, "\xe3\x82\xbd\xe8\xa1\xa8.txt"},
        {"NEC row 13", "\xe2\x91\xa0", host::utf8, host::code_page_932, "\x87\x40"},
        {"no form in code page 932", "\xf0\x9f\x98\x80.png", host::utf8, host::code_page_932, std::nullopt},
        {"not UTF-8", "\xff\xfe", host::utf8, host::code_page_932, std::nullopt},
        {"a character cut off", "\xe3\x82", host::utf8, host::code_page_932, std::nullopt},
        {"a lone lead byte", "a\x83", host::code_page_932, host::utf8, std::nullopt},
        {"stateful set closes", "\x93\xfa", host::code_page_932, "ISO-2022-JP", "\x1b$BF|\x1b(B"},
        {"stateful set read", "\x1b$BF|\x1b(B.txt", "ISO-2022-JP", host::code_page_932, "\x93\xfa.txt"},
        {"unknown set", "x", "NO-SUCH-SET", host::utf8, std::nullopt},
        {"longer than a block", std::string(1000, '\x82') , "ISO-8859-1", host::utf8, [] {
             std::string s;
             // Byte 82 in ISO-8859-1 is U+0082, in UTF-8 C2 82, so 1000 bytes grow to 2000.
             for (int i = 0; i < 1000; ++i) s += "\xc2\x82";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::convert_charset(c.text, c.from, c.to), c.expected) << c.what;
    }
}

}  // namespace
