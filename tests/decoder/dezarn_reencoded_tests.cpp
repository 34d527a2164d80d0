// dezarn on zarn text that a mailer, a desktop or enzarn itself re-encoded (UTF-8, EUC-JP,
// ISO-2022-JP), and on size lines that state a checksum.
#include "decoder_support.hpp"
#include "reencoded_lines.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace decoder_testing;
using namespace testing_support;

// The text through Python's codecs, which map kana cell 4 to WAVE DASH, as the JIS
// mapping does (iconv's code page 932 gives FULLWIDTH TILDE, which ISO-2022-JP lacks).
std::optional<std::string> python_convert(const std::string& text, const char* to) {
    ScratchDir dir;
    write_file(dir / "in", text);
    RunResult r = run({"/usr/bin/python3", "-c",
                       std::string("import sys; sys.stdout.buffer.write(open(sys.argv[1], 'rb').read().decode('shift_jis')"
                                   ".encode('") + to + "'))",
                       dir / "in"});
    if (r.status != 0) return std::nullopt;
    return r.out;
}

// Every re-encoding dezarnx reads, from every converter, in every type, with mail text
// around and line ends CR LF or LF: the same files come back, with the same messages.
TEST(DezarnReencoded, EveryReencodingGivesTheFilesBack) {
    const std::string a = random_bytes(5000, 1), b = random_bytes(100, 2), c = random_bytes(2, 3);
    const std::string mail = "From: someone\r\nSubject: files\r\n\r\nHere:\r\n" + zarn_text(4649, "a.bin", a) + "and\r\n" +
                             zarn_text(86, "b.bin", b) + zarn_text(24, "c.bin", c) + "-- \r\nsig\r\n";
    struct Converter { const char* what; std::function<std::optional<std::string>(const std::string&)> convert; };
    const Converter converters[] = {
        {"iconv CP932 to UTF-8", [](const std::string& t) { return iconv_convert(t, "CP932", "UTF-8"); }},
        {"iconv CP932 to EUC-JP", [](const std::string& t) { return iconv_convert(t, "CP932", "EUC-JP"); }},
        {"Python to UTF-8", [](const std::string& t) { return python_convert(t, "utf-8"); }},
        {"Python to EUC-JP", [](const std::string& t) { return python_convert(t, "euc_jp"); }},
        {"Python to ISO-2022-JP", [](const std::string& t) { return python_convert(t, "iso2022_jp"); }},
    };
    for (const Converter& converter : converters) {
        const std::optional<std::string> converted = converter.convert(mail);
        ASSERT_TRUE(converted) << converter.what;
        for (const std::string& input : {*converted, lf_only(*converted)}) {
            ScratchDir dir;
            RunResult r = run_dezarn(dir, input);
            EXPECT_EQ(r.status, 0) << converter.what;
            EXPECT_EQ(r.out, "a.bin\nb.bin\nc.bin\n") << converter.what;
            EXPECT_EQ(r.err, decoded(5000) + decoded(100) + decoded(2)) << converter.what;
            EXPECT_TRUE(read_file(dir / "work/a.bin") == a && read_file(dir / "work/b.bin") == b &&
                        read_file(dir / "work/c.bin") == c)
                << converter.what;
        }
    }
}

// A line is taken back only when it is wholly cells of one encoding; then the rules of
// Shift-JIS lines hold for it. Any other line stays as it was: passed over when it does
// not begin with a cell, and the size check tells what is missing.
TEST(DezarnReencoded, OnlyLinesWhollyOfCellsAreTakenBack) {
    auto utf8 = [](const std::string& sjis) { return *iconv_convert(sjis, "CP932", "UTF-8"); };
    struct Case { const char* what; std::string line; std::string err; };
    const Case cases[] = {
        {"a UTF-8 line with a character that is no cell", utf8(cells_of(86, "xyz")) + "あ",
         message(dezarn::size_differs, 6ul, 3ul)},
        {"UTF-8 and EUC-JP mixed", utf8(cells_of(86, "xy")) + *iconv_convert(cells_of(86, "z"), "CP932", "EUC-JP"),
         message(dezarn::size_differs, 6ul, 3ul)},
        {"a UTF-8 line of kana cells in a kanji body", utf8(cells_of(24, "xyz")), message(dezarn::size_differs, 6ul, 3ul)},
        {"a UTF-8 line of kanji and kana cells", utf8(kanji(1) + kana(2)),
         message(dezarn::unreadable_char, kana(2).c_str()) + message(dezarn::text_broken_off)},
        {"an escape inside ISO-2022-JP", "\x1B$B" + std::string("r7\x1B(Br7"), message(dezarn::size_differs, 6ul, 3ul)},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        RunResult r = run_dezarn(dir, header(86, "f") + body_of(86, "abc") + c.line + "\r\n" + trailer(6));
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(DezarnReencoded, ALineBackInShiftJis) {
    struct Case { std::string line; std::optional<std::string> cells; };
    const std::string abc = cells_of(86, "abc"), kana_abc = cells_of(24, "abc");
    const std::string iso = *iconv_convert(abc, "CP932", "ISO-2022-JP");
    std::string iso_at = iso;
    iso_at[2] = '@';
    const Case cases[] = {
        {*iconv_convert(abc, "CP932", "UTF-8"), abc},
        {*iconv_convert(kana_abc, "CP932", "UTF-8"), kana_abc},
        {*iconv_convert(abc, "CP932", "EUC-JP"), abc},
        // Kana cell 4 as WAVE DASH, and in EUC-JP as the JIS X 0212 form of FULLWIDTH TILDE.
        {"\xE3\x80\x9C", kana(4)},
        {"\x8F\xA2\xB7", kana(4)},
        {iso, abc},
        // ESC $ @ for JIS X 0208, and no escape back at the line's end.
        {iso_at, abc},
        {iso.substr(0, iso.size() - 3), abc},
        // Kanji cells 64 to 69 are cells of the text too; dezarn's own rule then finds them none.
        {*iconv_convert(kanji(64), "CP932", "UTF-8"), kanji(64)},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"\xE9\xB1", std::nullopt},
        {"\xE9\xB1\x3E", std::nullopt},
        {iso.substr(0, 6), std::nullopt},
        {std::string("\x1B(B").append(iso, 3), std::nullopt},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        const std::optional<std::size_t> n = dezarn::to_shift_jis_cells(line.data(), line.size());
        ASSERT_EQ(n.has_value(), c.cells.has_value()) << c.line;
        if (n) {
            EXPECT_EQ(line.substr(0, *n), *c.cells) << c.line;
        }
        if (!n) {
            EXPECT_EQ(line, c.line);
        }
    }
}

TEST(DezarnReencoded, HeaderNamesInIso2022Jp) {
    struct Case { std::string name; std::optional<std::string> shift_jis; };
    const Case cases[] = {
        {"plain.txt", std::nullopt},
        {"\x1B$B<L??\x1B(B.jpg", "\x8e\xca\x90^.jpg"},
        {"\x1B$@<L??\x1B(J.jpg", "\x8e\xca\x90^.jpg"},
        {"\x1B(I1\x1B(B.txt", "\xB1.txt"},  // a half-width katakana
        {"\x1B$B!A", "\x81\x60"},
        {"\x1B$B<", std::nullopt},
        {"\x1B$A<L", std::nullopt},
        {"\x1B$B\xB0\xA1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(dezarn::name_from_iso_2022_jp(c.name), c.shift_jis) << c.name;
}

// The checksum of a size line: read in either case of its digits, and only in its own
// shape; a size that differs is said first, and alone.
TEST(DezarnChecksums, WhatASizeLineStates) {
    const std::string abc = header(86, "f") + body_of(86, "abc") + "``\r\nend\r\n";
    struct Case { const char* what; std::string size_line; int status; std::string err; };
    const Case cases[] = {
        {"the checksum", "size 3 crc32 352441c2", 0, decoded(3)},
        {"upper case, tabs, a word after", "size 3\tcrc32\t352441C2 ok", 0, decoded(3)},
        {"a checksum that differs", "size 3 crc32 352441c3", 1,
         message(dezarn::checksum_differs, "f", "352441c3", "352441c2")},
        {"a size that differs too", "size 4 crc32 352441c3", 1, message(dezarn::size_differs, 4ul, 3ul)},
        {"too few digits: no checksum", "size 3 crc32 352441c", 0, decoded(3)},
        {"too many: none", "size 3 crc32 352441c30", 0, decoded(3)},
        {"no blank before the word: none", "size 3crc32 352441c3", 0, decoded(3)},
        {"another word: none", "size 3 md5 352441c3", 0, decoded(3)},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        RunResult r = run_dezarn(dir, abc + c.size_line + "\r\nEND--cut here--cut here\r\n");
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(read_file(dir / "work/f"), "abc") << c.what;
    }
}

}  // namespace
