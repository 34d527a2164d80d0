// Names of attachments: from the header fields through RFC 2047 and 2231 and the charsets
// of Japanese mail to the bytes a name has here, then to its last component.
#include "header_fields.hpp"
#include "name_charsets.hpp"
#include "name_model.hpp"
#include "names.hpp"

#include "transfer_decoder_models.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The bytes of the name the header fields give, as the tables hold them.
std::optional<std::string> part_file_name(std::optional<std::string_view> disposition,
                                          std::optional<std::string_view> content_type, mime::NameForm form) {
    // The library call also returns the spelling of the name. It is dropped here so that the
    // tables can compare plain bytes; tests of the spelling call mime::part_file_name themselves.
    std::optional<mime::DecodedName> name = mime::part_file_name(disposition, content_type, form);
    // No name stays std::nullopt and does not turn into an empty string, so a case can tell the
    // two apart.
    return name ? std::optional<std::string>(name->bytes) : std::nullopt;
}

// 日本 and ソフト in code page 932; their JIS codes are 467C 4B5C and 255D 2555 2548.
const std::string nihon = "\x93\xfa\x96\x7b";
// The first character ends in 5C, the ASCII backslash. A reader that goes byte by byte would take
// it for a quoting sign or a path separator, so this is the sample for stepping over whole
// two-byte characters.
const std::string sofuto = "\x83\x5c\x83\x74\x83\x67";

TEST(PartFileName, FromTheHeaderFields) {
    struct Case {
        const char* what;
        // std::nullopt stands for a field the part does not have, which is a different input from
        // a field that is empty.
        std::optional<std::string> disposition, content_type;
        std::optional<std::string> name;
    };
    // Where an expected name goes on with a letter that is also a hex digit, the literal is split,
    // as in "a\xc2\xa5" "b": a \x escape takes in as many hex digits as follow it, so \xa5b would
    // be one escape. The split ISO-2022-JP words decode to 1B 24 42 46 7C 4B and 5C 1B 28 42. The
    // cut falls inside the code 4B5C, so the bytes have to be joined before the charset is read;
    // read apart, neither word is whole.
    const Case cases[] = {
        {"plain, quoted", "attachment; filename=\"report.pdf\"", std::nullopt, "report.pdf"},
        {"plain, unquoted with blanks", "attachment; filename=my report.pdf", std::nullopt, "my report.pdf"},
        {"a comment and odd spacing", "attachment (see below) ;filename = a.txt ;size=3", std::nullopt, "a.txt"},
        {"Content-Type's name when there is no filename", "inline", "application/pdf; name=\"a.pdf\"", "a.pdf"},
        {"filename before name", "attachment; filename=b.pdf", "application/pdf; name=a.pdf", "b.pdf"},
        {"the extended form before the plain one", "attachment; filename=x.txt; filename*=UTF-8''%E6%97%A5%E6%9C%AC.txt",
         std::nullopt, nihon + ".txt"},
        {"RFC 2231 with a language", "attachment; filename*=utf-8'ja'%E3%82%BD.txt", std::nullopt, "\x83\x5c.txt"},
        {"RFC 2231 in Content-Type", std::nullopt, "text/plain; name*=UTF-8''%E3%82%BD.txt", "\x83\x5c.txt"},
        {"ISO-2022-JP split over two encoded words inside a character",
         "attachment; filename=\"=?ISO-2022-JP?B?GyRCRnxL?= =?ISO-2022-JP?B?XBsoQg==?=.txt\"", std::nullopt,
         nihon + ".txt"},
        {"ISO-2022-JP split over RFC 2231 sections inside the escape state",
         "attachment; filename*0*=iso-2022-jp''%1B%24B%46%7C; filename*1*=%4B%5C%1B%28B.txt", std::nullopt,
         nihon + ".txt"},
        {"Shift_JIS as an encoded word", "attachment; filename=\"=?Shift_JIS?B?g1yDdINn?=.txt\"", std::nullopt,
         sofuto + ".txt"},
        {"raw Shift-JIS in a quoted string: the trail byte 5C is no backslash",
         "attachment; filename=\"" + sofuto + "\\x\x95\x5c\"; size=1", std::nullopt, sofuto + "\\x\x95\x5c"},
        {"a backslash quotes only a quote or a backslash", "attachment; filename=\"C:\\dir\\a \\\"b\\\".txt\"",
         std::nullopt, "C:\\dir\\a \"b\".txt"},
        {"raw UTF-8 in a quoted string: the backslash after a character is one",
         "attachment; filename=\"\xe3\x81\x82\\\\x\"", std::nullopt, "\xe3\x81\x82\\x"},
        {"an encoded word unquoted", std::nullopt, "image/png; name==?UTF-8?B?5pel5pys?=.png", nihon + ".png"},
        {"NEC row 13 in ISO-2022-JP", "attachment; filename=\"=?ISO-2022-JP?B?GyRCLSEbKEI=?=\"", std::nullopt, "\x87\x40"},
        {"an extension row of code page 932 in ISO-2022-JP (JIS 7C62)",
         "attachment; filename=\"=?ISO-2022-JP?B?GyRCfGIbKEI=?=\"", std::nullopt, "\xfb\xfc"},
        {"half-width kana after ESC ( I", "attachment; filename=\"=?ISO-2022-JP?B?GyhJMTIbKEI=?=\"", std::nullopt,
         "\xb1\xb2"},
        {"EUC-JP", "attachment; filename=\"=?EUC-JP?B?xvzL3A==?=\"", std::nullopt, nihon},
        {"EUC-JP, NEC row 13", "attachment; filename*=euc-jp''%AD%A1.txt", std::nullopt, "\x87\x40.txt"},
        {"Q encoding, underscores for blanks", "attachment; filename=\"=?us-ascii?Q?my_file=2Etxt?=\"", std::nullopt,
         "my file.txt"},
        {"words of two charsets", "attachment; filename=\"=?UTF-8?B?5pel?= =?ISO-2022-JP?B?GyRCS1wbKEI=?=\"",
         std::nullopt, nihon},
        {"text between words stays, blanks between words go",
         "attachment; filename=\"=?UTF-8?Q?a?= b =?UTF-8?Q?c?=  =?UTF-8?Q?d?=\"", std::nullopt, "a b cd"},
        {"Latin-1 with no Shift-JIS form stays UTF-8", "attachment; filename=\"=?ISO-8859-1?Q?caf=E9.txt?=\"",
         std::nullopt, "caf\xc3\xa9.txt"},
        {"a character without a Shift-JIS form leaves the whole name UTF-8",
         "attachment; filename*=UTF-8''%E6%97%A5%F0%9F%98%80", std::nullopt, "\xe6\x97\xa5\xf0\x9f\x98\x80"},
        {"the yen sign is no backslash", "attachment; filename*=UTF-8''a%C2%A5b", std::nullopt, "a\xc2\xa5" "b"},
        {"an unknown charset keeps the bytes", "attachment; filename=\"=?x-unknown?Q?=83=5C.txt?=\"", std::nullopt,
         "\x83\x5c.txt"},
        {"bytes that are no text of their charset are kept", "attachment; filename*=UTF-8''%83%5C.txt", std::nullopt,
         "\x83\x5c.txt"},
        {"a charset name iconv is not given", "attachment; filename*=UTF-8//IGNORE''a%FFb", std::nullopt, "a\xff" "b"},
        {"sections in any order, each number once", "attachment; filename*1=\"b\"; filename*0=\"a\"; filename*1=x; filename*2=c.txt",
         std::nullopt, "abc.txt"},
        {"sections up to the first missing one", "attachment; filename*0=a; filename*2=c", std::nullopt, "a"},
        {"sections without section 0 give the plain name", "attachment; filename*1=b; filename=p.txt", std::nullopt,
         "p.txt"},
        {"encoded words in plain sections", "attachment; filename*0=\"=?UTF-8?B?5pel?=\"; filename*1=\"=?UTF-8?B?5pys?=\"",
         std::nullopt, nihon},
        {"a huge section number is none", "attachment; filename*99999999999999999999=x; filename*0=a.txt", std::nullopt,
         "a.txt"},
        {"a broken percent escape stays", "attachment; filename*=us-ascii''100%.txt", std::nullopt, "100%.txt"},
        {"no name at all", "attachment", "application/octet-stream", std::nullopt},
        {"no fields at all", std::nullopt, std::nullopt, std::nullopt},
        {"an unclosed quote runs to the end", "attachment; filename=\"a;b", std::nullopt, "a;b"},
        {"raw ISO-2022-JP, as old Japanese mailers write it", std::nullopt,
         "application/pdf; name=\"\x1b$B8+@Q=q\x1b(B.pdf\"", "\x8c\xa9\x90\xcf\x8f\x91.pdf"},
        {"raw ISO-2022-JP beside an encoded word", "attachment; filename=\"\x1b$BF|\x1b(B =?UTF-8?B?5pys?=\"", std::nullopt,
         "\x93\xfa \x96\x7b"},
        {"an escape that is no ISO-2022-JP keeps the bytes", "attachment; filename=\"a\x1b[1mb\"", std::nullopt, "a\x1b[1mb"},
    };
    for (const Case& c : cases) {
        // The views point into the strings of the table, which outlives the loop, so nothing
        // dangles during the call. A missing field stays missing.
        auto view = [](const std::optional<std::string>& s) {
            return s ? std::optional<std::string_view>(*s) : std::nullopt;
        };
        // Two optionals are equal when both are empty or both hold the same bytes, so the rows
        // that expect no name need no branch of their own. A failed row is reported by its label
        // and the rest still run.
        EXPECT_EQ(part_file_name(view(c.disposition), view(c.content_type), dezarnx::mail_name_form), c.name) << c.what;
    }
}

// The labels real mailers write for sets iconv knows by other names, or reads in a way
// of its own: Outlook's Korean, the x- and alias names of Shift_JIS and EUC-JP.
TEST(NameToUtf8, LabelsMailersWrite) {
    // The same three syllables twice: two bytes each in the Korean code page, three bytes each in
    // UTF-8.
    const std::string bogoseo_cp949 = "\xba\xb8\xb0\xed\xbc\xad", bogoseo = "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c";
    // EUC-JP is the JIS code with 80 added to each byte: 46 7C 4B 5C becomes C6 FC CB DC.
    const std::string nihon_utf8 = "\xe6\x97\xa5\xe6\x9c\xac", nihon_euc = "\xc6\xfc\xcb\xdc";
    const struct {
        const char* label;
        std::string bytes, utf8;
    } cases[] = {
        {"ks_c_5601-1987", bogoseo_cp949, bogoseo}, {"KS_C_5601-1987", bogoseo_cp949, bogoseo},
        {"ks_c_5601", bogoseo_cp949, bogoseo},      {"ksc5601", bogoseo_cp949, bogoseo},
        {"x-sjis", nihon, nihon_utf8},              {"shift-jis", nihon, nihon_utf8},
        {"windows-31j", nihon, nihon_utf8},         {"csShiftJIS", nihon, nihon_utf8},
        {"x-euc-jp", nihon_euc, nihon_utf8},        {"ISO-2022-JP-3", "\x1b$BF|K\\\x1b(B", nihon_utf8},
    };
    // The result is an optional compared with a plain string, so a label that is not recognised
    // fails here as well as one read in the wrong set.
    for (const auto& c : cases) EXPECT_EQ(mime::name_to_utf8(c.bytes, c.label), c.utf8) << c.label;
    // Even a plain ASCII letter gives nothing under an unknown label. Callers rely on that to tell
    // "cannot be read" from "read as it stands": the model in name_model.hpp falls back to the raw
    // bytes on it.
    EXPECT_EQ(mime::name_to_utf8("a", "x-no-such-set"), std::nullopt);
}

// Guards the limit on sections and the handling of long values that look like encoded words but
// hold none.
TEST(PartFileName, ThousandsOfSectionsAndLongValues) {
    std::string value = "attachment";
    // The sections run from 2999 down to 0, so the ones to be kept come last. A reader that
    // stopped after the first max_sections parameters would never see section 0 and would find no
    // name in sections.
    for (int i = 2999; i >= 0; --i) value += "; filename*" + std::to_string(i) + "=x";
    // The expected length holds as long as max_sections is not above the 3000 sections written
    // here.
    EXPECT_EQ(part_file_name(value, std::nullopt, dezarnx::mail_name_form), std::string(mime::max_sections, 'x'));
    // A value full of starts of encoded words that never end.
    const std::string starts(60000, '?');
    // No charset stands between the first two question marks, so nothing here is a word and the
    // value has to come back byte for byte.
    EXPECT_EQ(part_file_name("attachment; filename=\"=" + starts + "\"", std::nullopt, dezarnx::mail_name_form), "=" + starts);
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "=?a";
    // After "=?" comes "a=", which could be a charset, then "?" and an "a" where B or Q must
    // stand, so none of the 20000 starts becomes a word. A search that ran on to the end of the
    // text from each start would take time growing with the square of the length.
    EXPECT_EQ(mime::decode_encoded_words(many, dezarnx::mail_name_form).bytes, many);
}

// A decoded name is handed on in the form its caller gives: dezarnx's is code page 932
// where every character has it, the library's own keeps the UTF-8.
TEST(PartFileName, InTheFormTheCallerGives) {
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac.txt";
    // One name carried three ways. The third leaves most of its ISO-2022-JP bytes unescaped; with
    // the percent escapes undone it reads 1B 24 42 46 7C 4B 5C 1B 28 42 and then .txt.
    for (const std::string field : {"attachment; filename=\"=?UTF-8?B?5pel5pys?=.txt\"",
                                    "attachment; filename*=UTF-8''%E6%97%A5%E6%9C%AC.txt",
                                    "attachment; filename*=ISO-2022-JP''%1B$BF|K%5C%1B(B.txt"}) {
        EXPECT_EQ(part_file_name(field, std::nullopt, dezarnx::mail_name_form), nihon + ".txt") << field;
        EXPECT_EQ(part_file_name(field, std::nullopt, mime::utf8_form), utf8) << field;
    }
    // A raw name is its bytes whatever the form.
    EXPECT_EQ(part_file_name("attachment; filename=\"" + nihon + ".txt\"", std::nullopt, mime::utf8_form), nihon + ".txt");
}

// A name read from a charset goes on with the spelling of its form, so that no one reads
// its bytes again another way: ﾃｽ.txt in Shift_JIS and ý.txt in UTF-8 are the same bytes
// in dezarnx's form, C3 BD. A raw name goes on without one.
TEST(PartFileName, TheSpellingGoesWithTheName) {
    using host::Spelling;
    struct Case {
        const char* field;
        std::string bytes;
        // Empty for a raw name, whose bytes were not read from any charset.
        std::optional<Spelling> spelling;
    };
    // The spelling tells the form of the resulting bytes, not the charset they came from: a.txt
    // arrives in a UTF-8 word but is marked in_shift_jis, since its characters all exist there,
    // while ý does not and stays in_utf8. In the ISO-2022-JP rows the kana codes 43 3D become C3
    // BD by adding 80. The last row has no label at all, yet its escape sequences name the
    // charset, so it gets a spelling too.
    const Case cases[] = {
        {"attachment; filename=\"=?Shift_JIS?B?w70udHh0?=\"", "\xc3\xbd.txt", Spelling::in_shift_jis},
        {"attachment; filename*=shift_jis''%C3%BD%C4%95%5C.txt", "\xc3\xbd\xc4\x95\\.txt", Spelling::in_shift_jis},
        {"attachment; filename=\"=?ISO-2022-JP?B?GyhJQz0bKEI=?=.txt\"", "\xc3\xbd.txt", Spelling::in_shift_jis},
        {"attachment; filename*=UTF-8''%C3%BD.txt", "\xc3\xbd.txt", Spelling::in_utf8},
        {"attachment; filename=\"=?UTF-8?Q?a.txt?=\"", "a.txt", Spelling::in_shift_jis},
        {"attachment; filename=\"\xc3\xbd.txt\"", "\xc3\xbd.txt", std::nullopt},
        {"attachment; filename=\"\x1b(IC=\x1b(B.txt\"", "\xc3\xbd.txt", Spelling::in_shift_jis},
    };
    for (const Case& c : cases) {
        const std::optional<mime::DecodedName> name = mime::part_file_name(c.field, std::nullopt, dezarnx::mail_name_form);
        // ASSERT, not EXPECT: the next lines dereference the name, which must not happen when
        // there is none.
        ASSERT_TRUE(name) << c.field;
        EXPECT_EQ(name->bytes, c.bytes) << c.field;
        EXPECT_EQ(name->spelling, c.spelling) << c.field;
    }
}

// Random names made of encoded words (charsets, B and Q, characters and escape states
// split between words), blanks, text and things that look like words but are not.
TEST(DecodeEncodedWords, AgreesWithThePlainRendition) {
    // The sequence of mt19937 is fixed by the standard, so with a constant seed a build makes the
    // same names on each run and a failure can be repeated.
    std::mt19937 random(5);
    // "UTF-8" and "utf-8*ja" are one charset once letter case and the language are set aside, so
    // neighbouring words with these labels must be joined into one run of bytes.
    const std::vector<std::string> charsets = {"UTF-8", "utf-8*ja", "ISO-2022-JP", "Shift_JIS", "x-unknown"};
    // Several entries are halves: E6 97 and A5 make one UTF-8 character, and the two ISO-2022-JP
    // pieces make one run with its escapes. They come out whole when they land next to each other
    // under a fitting charset, within a word or across two. "_=?" holds the signs that Q encoding
    // itself uses.
    const std::vector<std::string> contents = {"\xe6\x97\xa5", "\xe6\x97", "\xa5", "\x1b$BF|", "K\\\x1b(B", "\x83\x5c",
                                               "a b", "_=?", "", ".txt"};
    // Near misses among these are a word with the encoding letter Z and one with a blank in its
    // charset. The lone byte 93 is not UTF-8, so beside a real word it makes the model give up
    // decoding and return the raw bytes of the whole name.
    const std::vector<std::string> others = {" ", "\t ", "\r\n ", "x", " - ", "=?", "?=", "=?a?Z?b?=", "=?a b?Q?c?=", "?", "\x93"};
    auto pick = [&](const std::vector<std::string>& v) { return v[random() % v.size()]; };
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        // Counting down to and including zero gives one to six pieces, so the name is built from
        // at least one.
        for (int parts = static_cast<int>(random() % 6); parts >= 0; --parts) {
            if (random() % 3 == 0) {
                name += pick(others);
                continue;
            }
            const std::string bytes = pick(contents) + pick(contents);
            std::string encoded;
            const bool b = random() % 2 == 0;
            if (b) {
                encoded = mime::models::base64_encode(bytes, 0);
            } else {
                for (char c : bytes) {
                    char hex[4];
                    // Without the cast, a char that is signed would widen E6 to FFFFFFE6, and the
                    // four-byte buffer would keep "=FF" of it.
                    std::snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned char>(c));
                    // A blank becomes an underscore, so a real underscore has to be written in
                    // hex, or it would be decoded as a blank: "_=?" goes out as "=5F=3D=3F".
                    encoded += c == ' ' ? std::string("_") : std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : hex;
                }
            }
            // Nothing is put between pieces, so words may also touch directly. The model treats an
            // empty gap like blanks and joins such words as well.
            name += "=?" + pick(charsets) + (b ? "?B?" : "?q?") + encoded + "?=";
        }
        // The model calls name_to_utf8 and mail_name_form itself, so a mistake in those would not
        // show here. What is compared is how words are found, joined and given up for the raw
        // bytes. The spelling is not compared.
        ASSERT_EQ(mime::decode_encoded_words(name, dezarnx::mail_name_form).bytes, mime::models::encoded_words(name)) << name;
    }
}

// The conversion is all or nothing: one malformed code or stray byte gives no result, never the
// part read so far.
TEST(Iso2022Jp, ToShiftJis) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> shift_jis;
    };
    // Two JIS rows share one lead byte in Shift_JIS. In hex, 46 7C gives the lead (46 - 21) / 2 +
    // 81 = 93 and, the row being even, the trail 7C + 7E = FA. Half-width kana are one byte with
    // 80 added, 31 to B1.
    const Case cases[] = {
        {"ASCII", "a.txt", "a.txt"},
        {"JIS X 0208, back to ASCII", "\x1b$BF|K\\\x1b(B.txt", nihon + ".txt"},
        {"the 1978 designation and JIS-Roman", "\x1b$@F|\x1b(Jx", "\x93\xfax"},
        {"an announcement before the designation", "\x1b&@\x1b$BF|", "\x93\xfa"},
        {"no way back to ASCII at the end", "\x1b$BF|", "\x93\xfa"},
        {"first and last rows and columns", "\x1b$B!!~~", "\x81\x40\xef\xfc"},
        {"half-width kana with SO and SI", "a\x0e\x31\x0f" "b", "a\xb1" "b"},
        {"half a code", "\x1b$BF", std::nullopt},
        {"a code cut by an escape", "\x1b$BF\x1b(B", std::nullopt},
        {"JIS X 0212 is not read here", "\x1b$(DF|", std::nullopt},
        {"an 8-bit byte", "a\x93", std::nullopt},
        {"a control byte inside a two-byte run", "\x1b$BF\n", std::nullopt},
        {"kana out of range", "\x1b(I\x60", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(mime::iso_2022_jp_to_shift_jis(c.bytes), c.shift_jis) << c.what;
}

TEST(TerminalComponent, LastComponentOnly) {
    struct Case {
        const char* what;
        std::string name;
        // Empty when the name has no usable last component, as for a trailing separator, "." or
        // "..".
        std::string component;
    };
    const Case cases[] = {
        {"up and up", "../../x", "x"},
        {"up and up, DOS", "..\\..\\x", "x"},
        {"absolute", "/abs/x", "x"},
        {"a Windows path", "C:\\Users\\me\\f.txt", "f.txt"},
        {"a drive is left to the output paths", "C:x.txt", "C:x.txt"},
        {"a trail byte 5C", "\x83\x5c.txt", "\x83\x5c.txt"},
        {"a trail byte 7C", "dir\\\x83\x7c.txt", "\x83\x7c.txt"},
        {"a separator right after a two-byte character", "\x93\xfa/x", "x"},
        {"UTF-8: a backslash after a character is one", "\xe3\x81\x82\\x", "x"},
        {"nothing after the separator", "dir/", ""},
        {"dot", ".", ""},
        {"dot dot", "a/..", ""},
        {"empty", "", ""},
        {"control characters", "a\x1b[31mb\x7f", "a_[31mb_"},
        {"a C1 control in UTF-8", "a\xc2\x9b" "b\xc3\xa9", "a_b\xc3\xa9"},
        {"a lead byte at the end", "a\x93", "a\x93"},
        {"format characters", "invoice\u202efdp.exe\u200b", "invoice_fdp.exe_"},
        {"format characters in bytes that are no UTF-8", "\x93\xfa\u202e.exe", "\x93\xfa_.exe"},
    };
    for (const Case& c : cases) EXPECT_EQ(mime::terminal_component(c.name), c.component) << c.what;
}

// A name whose spelling is known is walked in it: ﾃｽﾄ表 in Shift-JIS is C3 BD C4 95 5C,
// which as UTF-8 would be ýĕ and a backslash.
TEST(TerminalComponent, WalkedInTheSpellingItWasReadIn) {
    const std::string name = "\xc3\xbd\xc4\x95\\.txt";
    EXPECT_EQ(mime::terminal_component(name, mime::max_name_bytes, host::Spelling::in_shift_jis), name);
    // The same bytes now hold a real separator, so what is left is the part after it, leading dot
    // included.
    EXPECT_EQ(mime::terminal_component(name, mime::max_name_bytes, host::Spelling::in_utf8), ".txt");
    EXPECT_EQ(mime::terminal_component(name), ".txt") << "a raw name that is UTF-8 is read so";
    // In Shift-JIS C2 88 is ﾂ and the first byte of 亜, no C1 control; E2 80 8E 5C is 窶
    // and 司, whose 5C is no separator though the bytes of U+200E go.
    EXPECT_EQ(mime::terminal_component("\xc2\x88\x9f", 10, host::Spelling::in_shift_jis), "\xc2\x88\x9f");
    // Taken in pairs the bytes are E2 80, 8E 5C and x. E2 80 8E touches both characters, and one
    // underscore stands for the two of them, 5C included, so no half of a character is left
    // behind.
    EXPECT_EQ(mime::terminal_component("\xe2\x80\x8e\\x", 10, host::Spelling::in_shift_jis), "_x");
    EXPECT_EQ(mime::terminal_component("\xe2\x80\x8e\\x", 10, host::Spelling::in_utf8), "x");
}

TEST(TerminalComponent, LongNamesAreCutAtACharacterWithTheirExtension) {
    // The result is 124 + 4 = 128 bytes, the limit when none is passed; the stem is shortened and
    // the extension kept.
    EXPECT_EQ(mime::terminal_component(std::string(300, 'a') + ".pdf"), std::string(124, 'a') + ".pdf");
    std::string kanji;
    for (int i = 0; i < 100; ++i) kanji += "\x93\xfa";
    // Of 10 bytes the extension takes 4, leaving 6. The x and two characters fill 5, and a third
    // would need 7, so the result is 9 bytes long rather than ending in half a character.
    EXPECT_EQ(mime::terminal_component("x" + kanji + ".txt", 10), "x\x93\xfa\x93\xfa.txt");
    // With no extension to keep, five characters make 10 bytes; the eleventh byte would be a lead
    // byte alone.
    EXPECT_EQ(mime::terminal_component(kanji, 11), kanji.substr(0, 10));
    // An extension longer than the limit cannot be kept whole, so the name is simply cut after 10
    // bytes.
    EXPECT_EQ(mime::terminal_component("a." + std::string(40, 'e'), 10), "a.eeeeeeee");
    // The full name is harmless, but cut to 3 bytes at a character it becomes "..". The test for
    // directory references therefore has to hold for the shortened name too.
    EXPECT_EQ(mime::terminal_component("..\x93\xfa", 3), "") << "a cut that leaves a directory reference";
    const std::string english = "Quarterly report of the sales department, final version.pdf";
    EXPECT_EQ(mime::terminal_component(english), english);
}

// The number is padded to at least four digits and a longer one is not cut. A subtype without an
// extension of its own falls back on its main type, as text/x-unheard-of does with .txt.
TEST(MadeUpName, LineNumberAndType) {
    EXPECT_EQ(mime::made_up_name(42, "image", "jpeg"), "part0042.jpg");
    EXPECT_EQ(mime::made_up_name(123456, "application", "octet-stream"), "part123456.bin");
    EXPECT_EQ(mime::made_up_name(7, "text", "x-unheard-of"), "part0007.txt");
    EXPECT_EQ(mime::made_up_name(7, "message", "rfc822"), "part0007.eml");
}

}  // namespace
