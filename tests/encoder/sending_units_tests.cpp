// The pieces of enzarn's sending side on their own: the switches, the cut of a text into
// parts, the text in other character sets, and the header fields of its mail.
#include "encoder.hpp"
#include "mail.hpp"
#include "parts.hpp"
#include "switches.hpp"
#include "text_forms.hpp"

#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace enzarn;

TEST(Switches, PartSizes) {
    struct Case { const char* text; std::optional<std::uint64_t> size; };
    const Case cases[] = {
        {"65536", 65536}, {"64k", 65536}, {"64K", 65536}, {"1m", 1048576}, {"2M", 2097152}, {"1", 1},
        {"", std::nullopt}, {"0", std::nullopt}, {"0k", std::nullopt}, {"k", std::nullopt}, {"64kb", std::nullopt},
        {"64g", std::nullopt}, {"-1", std::nullopt}, {" 64", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"17179869184", 17179869184u}, {"17179869185", std::nullopt}, {"16385m", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(part_size_of(c.text), c.size) << c.text;
}

// Each switch sets what the files after it get; a value given again replaces the one
// before; the type switches take a full-width tilde too; the long switches that cannot
// take their value are wrong; anything else is a file.
TEST(Switches, WhatEachArgumentIs) {
    FileSettings s;
    struct Case { const char* argument; ArgumentKind kind; };
    const Case cases[] = {
        {"-24\xEF\xBD\x9E", ArgumentKind::switched}, {"-86\xE3\x80\x9C", ArgumentKind::switched},
        {"-24\x81\x60", ArgumentKind::switched},     {"-4649", ArgumentKind::switched},
        {"-4649~", ArgumentKind::operand},           {"-86", ArgumentKind::operand},
        {"-86~~", ArgumentKind::operand},            {"-86\xEF\xBD", ArgumentKind::operand},
        {"--parts=64k", ArgumentKind::switched},     {"--parts", ArgumentKind::invalid},
        {"--parts=", ArgumentKind::invalid},         {"--parts=x", ArgumentKind::invalid},
        {"--partsx", ArgumentKind::operand},         {"--output=", ArgumentKind::invalid},
        {"--mail=SHIFT_JIS", ArgumentKind::switched}, {"--mail=utf-8", ArgumentKind::invalid},
        {"--to=a\nBcc: b", ArgumentKind::invalid},   {"--from=", ArgumentKind::invalid},
        {"--name=", ArgumentKind::invalid},          {"--name=a\tb", ArgumentKind::invalid},
        {"--checksums", ArgumentKind::operand},      {"-", ArgumentKind::operand},
        {"--", ArgumentKind::operand},               {"--help", ArgumentKind::operand},
    };
    for (const Case& c : cases) EXPECT_EQ(read_argument(c.argument, s), c.kind) << c.argument;
    FileSettings f;
    for (const char* a : {"-24\xEF\xBD\x9E", "--parts=1k", "--parts=2k", "--output=out", "--mail=shift_jis", "--from=a@b",
                          "--to=c@d", "--name=x.tar", "--base-names", "--checksum", "--utf8"}) {
        ASSERT_EQ(read_argument(a, f), ArgumentKind::switched) << a;
    }
    EXPECT_EQ(f.type, zarn::type_24);
    EXPECT_EQ(f.part_size, 2048u);
    EXPECT_EQ(f.output_dir, "out");
    EXPECT_TRUE(f.mail);
    EXPECT_EQ(f.mail_charset, MailCharset::shift_jis);
    EXPECT_EQ(f.from + f.to + f.stdin_name, "a@bc@dx.tar");
    EXPECT_TRUE(f.base_names && f.checksum && f.utf8);
    // --mail alone is the convention's charset again.
    read_argument("--mail", f);
    EXPECT_EQ(f.mail_charset, MailCharset::iso_2022_jp);
}

// A layout like a real text's: full lines of 74 bytes, a short last one, a header and a
// trailer, and around each part what mail and markers take (growing with the digits).
TextLayout layout(std::uint64_t lines, std::uint64_t last, std::uint64_t frame) {
    TextLayout l;
    l.body_lines = lines;
    l.full_line = 74;
    l.last_line = last;
    l.around = [frame](std::uint32_t part, std::uint32_t parts, bool last_part) {
        const auto digits = std::to_string(part).size() + std::to_string(parts).size();
        std::uint64_t n = frame + 2 * digits;
        if (part == 1) n += 20;              // the header line
        if (parts > 1 && part > 1) n += 30;  // BEGIN
        n += last_part ? 50 : parts > 1 ? 28 : 0;  // the trailer, or END
        return n;
    };
    return l;
}

// Every part holds at most the size and at least one line, they hold every line once,
// and no part but the last could hold one more.
TEST(Parts, EveryPartFitsAndHoldsAsMuchAsItCan) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const std::uint64_t lines = 1 + random() % 3000, last = 2 + random() % 72;
        const std::uint64_t frame = random() % 400, size = 80 + random() % 20000;
        const TextLayout l = layout(lines, last, frame);
        const std::uint32_t parts = count_parts(l, size);
        const std::string where = std::to_string(lines) + " lines, frame " + std::to_string(frame) + ", size " +
                                  std::to_string(size);
        if (parts == 0) {
            // Then a part of one line is too big somewhere (the digits of the numbers
            // give up to 40 bytes more).
            EXPECT_TRUE(l.around(1, 2, false) + 74 + 40 > size || l.around(2, 2, true) + last + 40 > size) << where;
            continue;
        }
        PartCutter cutter(l, size, parts);
        std::uint64_t seen = 0;
        std::vector<std::uint64_t> taken;
        for (std::uint32_t p = 1; p <= parts; ++p) {
            const std::uint64_t n = cutter.next();
            const bool last_part = p == parts;
            ASSERT_GE(n, 1u) << where << ", part " << p;
            seen += n;
            taken.push_back(n);
            const std::uint64_t bytes = l.around(p, parts, last_part) + (last_part ? (n - 1) * 74 + last : n * 74);
            EXPECT_LE(bytes, size) << where << ", part " << p;
            // Full, but for the one before the last, which leaves it its one line.
            if (!last_part && p + 1 < parts) {
                EXPECT_GT(bytes + 74, size) << where << ", part " << p << " could hold more";
            }
        }
        if (parts > 1 && l.around(parts - 1, parts, false) + (taken[parts - 2] + 1) * 74 <= size) {
            EXPECT_EQ(taken.back(), 1u) << where;
        }
        EXPECT_EQ(cutter.next(), 0u);
        EXPECT_EQ(seen, lines) << where;
        // A text that fits in one part is one part.
        EXPECT_EQ(parts == 1, l.around(1, 1, true) + (lines - 1) * 74 + last <= size) << where;
    }
}

// The count of parts grows a digit: the markers and mail of every part grow with it.
TEST(Parts, ACountOfMoreDigitsIsCountedWithThem) {
    for (std::uint64_t lines = 9000; lines < 10200; lines += 7) {
        const TextLayout l = layout(lines, 40, 100);
        const std::uint32_t parts = count_parts(l, 74 * 1 + 200);
        ASSERT_GT(parts, 0u);
        PartCutter cutter(l, 74 + 200, parts);
        std::uint64_t seen = 0;
        for (std::uint32_t p = 1; p <= parts; ++p) {
            const std::uint64_t n = cutter.next();
            ASSERT_EQ(n, 1u);
            seen += n;
        }
        EXPECT_EQ(seen, lines);
    }
}

// The cells in UTF-8 and in ISO-2022-JP are what a mailer's conversion of the Shift-JIS
// text makes: glibc's iconv from code page 932 for both alphabets in UTF-8; for
// ISO-2022-JP the JIS codes, checked against iconv for the kanji (code page 932 gives the
// full-width tilde no form there).
TEST(TextForms, CellsAreWhatAConversionMakes) {
    for (const TextCharset charset : {TextCharset::utf8, TextCharset::iso_2022_jp}) {
        const TextForm& form = text_form(charset);
        for (const CellForms* cells : {form.kanji, form.kana}) {
            const auto& alphabet = cells == form.kanji ? std::span<const zarn::Cell>(zarn::kanji_alphabet)
                                                       : std::span<const zarn::Cell>(zarn::kana_alphabet);
            for (int v = 0; v < zarn::cell_values; ++v) {
                const std::string sjis = testing_support::cell(alphabet[static_cast<std::size_t>(v)]);
                const std::string ours(reinterpret_cast<const char*>(cells->cells[static_cast<std::size_t>(v)].data()),
                                       cells->cell_bytes);
                if (charset == TextCharset::utf8) {
                    EXPECT_EQ(testing_support::iconv_convert(sjis, "CP932", "UTF-8"), ours) << v;
                } else if (cells == form.kanji) {
                    EXPECT_EQ(testing_support::iconv_convert(sjis, "CP932", "ISO-2022-JP"), "\x1B$B" + ours + "\x1B(B") << v;
                }
            }
        }
    }
}

TEST(TextForms, NamesInIso2022Jp) {
    struct Case { std::string shift_jis; std::optional<std::string> iso; };
    const Case cases[] = {
        {"a.txt", "a.txt"},
        {"\x8e\xca\x90^.jpg", "\x1B$B<L??\x1B(B.jpg"},  // 写真.jpg
        {"x\x8e\xca\x90^", "x\x1B$B<L??\x1B(B"},
        {"\x81\x60", "\x1B$B!A\x1B(B"},  // the tilde, as JIS X 0208 codes it
        {"\x87\x40", "\x1B$B-!\x1B(B"},  // ① of the NEC row
        {"\xB1", std::nullopt},          // a half-width katakana
        {"\xF0\x40", std::nullopt},      // the user's rows
        {"\x83", std::nullopt},          // a lead byte alone
        {"a\x1B" "b", std::nullopt},
        {"\x0E", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(iso_2022_jp_form(c.shift_jis), c.iso) << c.shift_jis;
}

TEST(Mail, SubjectsAndAddresses) {
    const host::LocaleNames utf8_names(true);
    struct Case { std::string name; std::string_view charset; std::string subject; };
    const Case cases[] = {
        {"plain.txt", "ISO-2022-JP", "plain.txt"},
        // Japanese: in the message's charset, as words of whole characters.
        {"\x8e\xca\x90^.jpg", "ISO-2022-JP", "=?ISO-2022-JP?B?" + base64_of("\x1B$B<L??\x1B(B.jpg") + "?="},
        {"\x8e\xca\x90^.jpg", "Shift_JIS", "=?Shift_JIS?B?" + base64_of("\x8e\xca\x90^.jpg") + "?="},
        {"\x8e\xca\x90^.jpg", "UTF-8", "=?UTF-8?B?" + base64_of("写真.jpg") + "?="},
        // Without a form there: UTF-8; bytes of no character set: unknown-8bit.
        {"\xB1.txt", "ISO-2022-JP", "=?UTF-8?B?" + base64_of("ｱ.txt") + "?="},
        {"\xFF\xFE", "ISO-2022-JP", "=?unknown-8bit?B?" + base64_of("\xFF\xFE") + "?="},
        // What would read as a word, and a control byte, are written as words.
        {"=?x?=", "ISO-2022-JP", "=?ISO-2022-JP?B?" + base64_of("=?x?=") + "?="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(subject_of({c.name, host::Spelling::in_shift_jis}, c.charset, true), c.subject) << c.name;
    }
    // A long name: several words, each whole characters, on folded lines of at most 76.
    std::string long_name;
    for (int i = 0; i < 40; ++i) long_name += "\x8e\xca";
    const std::string folded = subject_of({long_name, host::Spelling::in_shift_jis}, "ISO-2022-JP", true);
    std::size_t words = 0;
    for (std::size_t at = 0; at < folded.size(); ++words) {
        const std::size_t end = std::min(folded.find("\r\n ", at), folded.size());
        EXPECT_LE(end - at, 66u);
        at = end == folded.size() ? end : end + 3;
    }
    EXPECT_GT(words, 1u);
    EXPECT_EQ(address_field("a@example.org", "ISO-2022-JP", utf8_names), "a@example.org");
    EXPECT_EQ(address_field("山田 <y@example.jp>", "ISO-2022-JP", utf8_names),
              "=?ISO-2022-JP?B?" + base64_of("\x1B$B;3ED\x1B(B") + "?= <y@example.jp>");
    const MailStamp stamp{"Thu, 01 Jan 2026 09:00:00 +0900", "Thu Jan  1 09:00:00 2026", "20260101090000.42", "host"};
    EXPECT_EQ(mailbox_from_line("Taro <t@x.jp>", stamp), "From t@x.jp Thu Jan  1 09:00:00 2026\r\n");
    EXPECT_EQ(mailbox_from_line("", stamp), "From enzarn Thu Jan  1 09:00:00 2026\r\n");
    EXPECT_EQ(mail_header({stamp, "", "t@x.jp", "f.bin", 3, 2, 5, {"ISO-2022-JP", "7bit"}}),
              "To: t@x.jp\r\nSubject: f.bin (2/5)\r\nDate: Thu, 01 Jan 2026 09:00:00 +0900\r\n"
              "Message-ID: <20260101090000.42.3.2@host>\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n");
}

TEST(Mail, TheStampIsInRfc5322sForm) {
    const MailStamp s = stamp_now();
    // "Thu, 01 Jan 2026 09:00:00 +0900": fixed widths, English names whatever the locale.
    ASSERT_EQ(s.date.size(), 31u) << s.date;
    EXPECT_NE(std::string("MonTueWedThuFriSatSun").find(s.date.substr(0, 3)), std::string::npos);
    EXPECT_TRUE(s.date[26] == '+' || s.date[26] == '-') << s.date;
    EXPECT_EQ(s.from_date.size(), 24u) << s.from_date;
    EXPECT_EQ(s.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-"), std::string::npos);
}

}  // namespace
