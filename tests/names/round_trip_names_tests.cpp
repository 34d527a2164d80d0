// Names through enzarn and back in a UTF-8 locale: the header line carries the name in
// Shift-JIS, the decoders recreate it in UTF-8, whole (dezarnx as its 8.3 form of whole
// characters, or with -l as it was); the same text re-encoded to UTF-8 by converters we
// did not write gives the same names; the C locale keeps the bytes.
#include "decoder_messages.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

using namespace testing_support;

const std::vector<std::string> utf8_locale = {"LC_ALL=", "LANG=C.UTF-8"};

// One name's trip. Columns for more decoders go at the end.
struct NameTrip {
    const char* what;
    std::string typed;        // the file named on enzarn's command line
    std::string header_name;  // the name's bytes in the header line
    std::string dezarn_name;  // the file dezarn creates, and its name line
    // A header left in UTF-8 is no Shift-JIS text, and a re-encoding cannot carry it.
    bool header_in_utf8 = false;
    std::string dezarnx_name;       // the file dezarnx creates, and its report
    std::string dezarnx_long_name;  // the same with -l
};

const NameTrip trips[] = {
    {.what = "ASCII", .typed = "photo.jpg", .header_name = "photo.jpg", .dezarn_name = "photo.jpg",
     .dezarnx_name = "photo.jpg",
     .dezarnx_long_name = "photo.jpg"},
    {.what = "a short Japanese name", .typed = "写真.jpg", .header_name = "\x8e\xca\x90^.jpg", .dezarn_name = "写真.jpg",
     .dezarnx_name = "写真.jpg",
     .dezarnx_long_name = "写真.jpg"},
    {.what = "longer than 8 bytes",
     .typed = "夏休みの写真.jpg",
     .header_name = "\x89\xc4\x8bx\x82\xdd\x82\xcc\x8e\xca\x90^.jpg",
     .dezarn_name = "夏休みの写真.jpg",
     .dezarnx_name = "夏休みの.jpg",
     .dezarnx_long_name = "夏休みの写真.jpg"},
    {.what = "trail bytes 5C", .typed = "ソ表能.txt", .header_name = "\x83\\\x95\\\x94\\.txt", .dezarn_name = "ソ表能.txt",
     .dezarnx_name = "ソ表能.txt",
     .dezarnx_long_name = "ソ表能.txt"},
    {.what = "a trail byte 7C and |", .typed = "ポ|.txt", .header_name = "\x83||.txt", .dezarn_name = "ポ|.txt",
     .dezarnx_name = "ポ_.txt",
     .dezarnx_long_name = "ポ|.txt"},
    {.what = "an emoji, which has no Shift-JIS form", .typed = "😀.png", .header_name = "😀.png", .dezarn_name = "😀.png",
     .header_in_utf8 = true,
     .dezarnx_name = "😀.png",
     .dezarnx_long_name = "😀.png"},
    {.what = "blanks",
     .typed = "Quarterly Report 2026.pdf",
     .header_name = "Quarterly Report 2026.pdf",
     .dezarn_name = "Quarterly Report 2026.pdf",
     .dezarnx_name = "Quarterl.pdf",
     .dezarnx_long_name = "Quarterly Report 2026.pdf"},
    {.what = "a blank and an ideographic space",
     .typed = "会議　メモ 2026.txt",
     .header_name = "\x89\xef\x8b" "c\x81@\x83\x81\x83\x82 2026.txt",
     .dezarn_name = "会議　メモ 2026.txt",
     .dezarnx_name = "会議　メ.txt",
     .dezarnx_long_name = "会議　メモ 2026.txt"},
    {.what = "two dots", .typed = "写真.2024.jpg", .header_name = "\x8e\xca\x90^.2024.jpg", .dezarn_name = "写真.2024.jpg",
     .dezarnx_name = "写真_202.jpg",
     .dezarnx_long_name = "写真.2024.jpg"},
    // With -l, what a name on this host may hold stays: every dot, every mark.
    {.what = "a double extension", .typed = "archive.tar.gz", .header_name = "archive.tar.gz",
     .dezarn_name = "archive.tar.gz",
     .dezarnx_name = "archive_.gz",
     .dezarnx_long_name = "archive.tar.gz"},
    {.what = "marks and a comma", .typed = "Invoice #123, final.pdf", .header_name = "Invoice #123, final.pdf",
     .dezarn_name = "Invoice #123, final.pdf",
     .dezarnx_name = "Invoice_.pdf",
     .dezarnx_long_name = "Invoice #123, final.pdf"},
    {.what = "dots of a time", .typed = "10.23.45.png", .header_name = "10.23.45.png", .dezarn_name = "10.23.45.png",
     .dezarnx_name = "10_23_45.png",
     .dezarnx_long_name = "10.23.45.png"},
    // The yen sign's only code page 932 form is the byte 5C, a backslash: the name stays UTF-8.
    {.what = "a yen sign", .typed = "¥100.txt", .header_name = "¥100.txt", .dezarn_name = "¥100.txt",
     .header_in_utf8 = true,
     .dezarnx_name = "¥100.txt",
     .dezarnx_long_name = "¥100.txt"},
    // Code page 932 gives WAVE DASH and FULLWIDTH TILDE one form, and spells it the second way.
    {.what = "a wave dash", .typed = "第1回〜2回.txt", .header_name = "\x91\xe6" "1\x89\xf1\x81`2\x89\xf1.txt",
     .dezarn_name = "第1回～2回.txt",
     .dezarnx_name = "第1回～2.txt",
     .dezarnx_long_name = "第1回～2回.txt"},
    {.what = "Shift-JIS bytes, as a DOS disk holds them",
     .typed = "\x93\xfa\x96{.txt",
     .header_name = "\x93\xfa\x96{.txt",
     .dezarn_name = "日本.txt",
     .dezarnx_name = "日本.txt",
     .dezarnx_long_name = "日本.txt"},
    // Half-width katakana whose Shift-JIS bytes read as UTF-8 too (C3 BD is ý, C4 95 is
    // ĕ): Shift-JIS wins, as that reading has no code page 932 form; 表's 5C stays in it.
    {.what = "half-width katakana that read as UTF-8", .typed = "ﾃｽ.txt", .header_name = "\xc3\xbd.txt",
     .dezarn_name = "ﾃｽ.txt",
     .dezarnx_name = "ﾃｽ.txt",
     .dezarnx_long_name = "ﾃｽ.txt"},
    {.what = "and a trail byte 5C after them", .typed = "ﾃｽﾄ表.txt", .header_name = "\xc3\xbd\xc4\x95\\.txt",
     .dezarn_name = "ﾃｽﾄ表.txt",
     .dezarnx_name = "ﾃｽﾄ表.txt",
     .dezarnx_long_name = "ﾃｽﾄ表.txt"},
    // The other side of that rule: a Latin name, which enzarn writes as its UTF-8 bytes,
    // reads as half-width katakana too, and comes back so.
    {.what = "a Latin name that reads as Shift-JIS", .typed = "café.txt", .header_name = "café.txt",
     .dezarn_name = "cafﾃｩ.txt",
     .header_in_utf8 = true,
     .dezarnx_name = "cafﾃｩ.txt",
     .dezarnx_long_name = "cafﾃｩ.txt"},
    // No Shift-JIS form: walked as UTF-8, so the 8.3 cut keeps ö whole or drops it whole.
    {.what = "Latin letters with marks",
     .typed = "Ångström.txt",
     .header_name = "Ångström.txt",
     .dezarn_name = "Ångström.txt",
     .header_in_utf8 = true,
     .dezarnx_name = "Ångstr.txt",
     .dezarnx_long_name = "Ångström.txt"},
};

std::string contents_of(const NameTrip& t) { return std::string("the bytes of ") + t.what + "\n"; }

RunOptions in(const std::string& cwd, const std::vector<std::string>& env) {
    RunOptions options;
    options.cwd = cwd;
    options.env = env;
    return options;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// Standard error without the progress display, which a terminal alone may get.
std::string messages(std::string err) {
    for (std::size_t at; (at = err.find("\033[80D")) != std::string::npos;) {
        std::size_t end = at + 5;
        if (err.compare(end, 4, "\033[0K") == 0) {
            end += 4;
        } else {
            while (end < err.size() && (err[end] == ' ' || (err[end] >= '0' && err[end] <= '9'))) ++end;
        }
        err.erase(at, end - at);
    }
    return err;
}

std::string size_agrees(std::size_t n) {
    char line[32];
    std::snprintf(line, sizeof line, dezarn::size_agrees, static_cast<unsigned long>(n));
    return line;
}

// The zarn text enzarn writes for a file of that name, made in a directory of its own.
std::string encoded(const ScratchDir& dir, const std::string& name, const std::string& bytes,
                    const std::vector<std::string>& env) {
    ::mkdir((dir / "from").c_str(), 0777);
    write_file(dir / ("from/" + name), bytes);
    RunResult r = run({enzarn_path, name}, in(dir / "from", env));
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.err, "") << name;
    return r.out;
}

// dezarn on the text in a directory of its own, which it leaves holding just one file of
// that name and those bytes.
void expect_dezarn_makes(const ScratchDir& dir, const std::string& text, const std::string& name,
                         const std::string& bytes, const std::vector<std::string>& env, const std::string& what) {
    ::mkdir((dir / "to").c_str(), 0777);
    write_file(dir / "text", text);
    RunResult r = run({dezarn_path, dir / "text"}, in(dir / "to", env));
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.out, name + "\n") << what;
    EXPECT_EQ(messages(r.err), size_agrees(bytes.size())) << what;
    EXPECT_EQ(list_dir(dir / "to"), std::vector<std::string>{name}) << what;
    EXPECT_EQ(read_file(dir / ("to/" + name)), bytes) << what;
}

TEST(NameRoundTrip, EnzarnToDezarnInAUtf8Locale) {
    for (const NameTrip& t : trips) {
        ScratchDir dir;
        std::string text = encoded(dir, t.typed, contents_of(t), utf8_locale);
        EXPECT_EQ(first_line(text), "begin 86~ " + t.header_name + "\r\n") << t.what;
        expect_dezarn_makes(dir, text, t.dezarn_name, contents_of(t), utf8_locale, t.what);
    }
}

// The number of the line "``" that ends the body: dezarnx reports it.
int end_of_body_line(const std::string& text) {
    int number = 1;
    for (std::size_t at = 0; text.compare(at, 4, "``\r\n") != 0; at = text.find('\n', at) + 1) ++number;
    return number;
}

// dezarnx (with its options) on the text in a directory of its own, which it leaves holding
// just one file of that name and those bytes; its report shows the header name as shown
// and then the file made.
void expect_dezarnx_makes(const ScratchDir& dir, const std::string& text, const std::string& shown,
                          const std::string& name, const std::string& bytes, const std::vector<std::string>& env,
                          std::vector<std::string> argv, const std::string& what) {
    ::mkdir((dir / "to").c_str(), 0777);
    write_file(dir / "text", text);
    argv.insert(argv.begin(), dezarnx_path);
    argv.push_back(dir / "text");
    RunResult r = run(argv, in(dir / "to", env));
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.err, "Decoding from " + dir / "text" + " ...\n[1] " + shown + (name == shown ? "" : " -> " + name) +
                         "\n[" + std::to_string(end_of_body_line(text)) + "] ``\nsize " +
                         std::to_string(bytes.size()) + " bytes\n")
        << what;
    EXPECT_EQ(list_dir(dir / "to"), std::vector<std::string>{name}) << what;
    EXPECT_EQ(read_file(dir / ("to/" + name)), bytes) << what;
}

TEST(NameRoundTrip, EnzarnToDezarnxInAUtf8Locale) {
    for (const NameTrip& t : trips) {
        for (bool long_names : {false, true}) {
            ScratchDir dir;
            std::string text = encoded(dir, t.typed, contents_of(t), utf8_locale);
            const std::string& name = long_names ? t.dezarnx_long_name : t.dezarnx_name;
            expect_dezarnx_makes(dir, text, t.dezarn_name, name, contents_of(t), utf8_locale,
                                 long_names ? std::vector<std::string>{"-l"} : std::vector<std::string>{},
                                 std::string(t.what) + (long_names ? ", -l" : ""));
        }
    }
}

// With -l a number goes before the extension, which stays; the 8.3 number takes its place.
TEST(NameRoundTrip, NumberedNamesInAUtf8Locale) {
    struct Case {
        std::string typed;
        std::string existing;
        std::string numbered;
        bool long_names;
    };
    const Case cases[] = {
        {"夏休みの写真.jpg", "夏休みの.jpg", "夏休みの.000", false},
        {"夏休みの写真.jpg", "夏休みの写真.jpg", "夏休みの写真.000.jpg", true},
        {"Quarterly Report 2026.pdf", "Quarterly Report 2026.pdf", "Quarterly Report 2026.000.pdf", true},
        {"README", "README", "README.000", true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string text = encoded(dir, c.typed, "new\n", utf8_locale);
        ::mkdir((dir / "to").c_str(), 0777);
        write_file(dir / ("to/" + c.existing), "earlier\n");
        write_file(dir / "text", text);
        std::vector<std::string> argv = {dezarnx_path, dir / "text"};
        if (c.long_names) argv.insert(argv.begin() + 1, "-l");
        RunResult r = run(argv, in(dir / "to", utf8_locale));
        EXPECT_EQ(r.status, 0) << c.numbered;
        EXPECT_EQ(first_line(r.err.substr(r.err.find('\n') + 1)), "[1] " + c.typed + " -> " + c.numbered + "\n");
        EXPECT_EQ(read_file(dir / ("to/" + c.numbered)), "new\n");
        EXPECT_EQ(read_file(dir / ("to/" + c.existing)), "earlier\n");
    }
}

// A Shift-JIS name of 200 bytes is 300 in UTF-8: with -l it is cut to 255 bytes on disk,
// whole characters before the extension, and so is its numbered name; 8.3 keeps four.
TEST(NameRoundTrip, ANameLongerThanTheFileSystemTakes) {
    std::string sjis, utf8;
    for (int i = 0; i < 98; ++i) {
        sjis += "\x8a\xbf";
        utf8 += "漢";
    }
    ScratchDir dir;
    auto named = [&](const std::string& bytes) {
        std::string text = encoded(dir, "p", bytes, utf8_locale);
        return text.replace(text.find(" p\r\n") + 1, 1, sjis + ".txt");
    };
    const std::string text = named("long\n");
    const std::string on_disk = utf8.substr(0, 83 * 3) + ".txt";
    ASSERT_EQ(on_disk.size(), 253u);
    expect_dezarnx_makes(dir, text, utf8 + ".txt", on_disk, "long\n", utf8_locale, {"-l"}, "-l");
    write_file(dir / "other", named("other\n"));
    RunResult again = run({dezarnx_path, "-l", dir / "other"}, in(dir / "to", utf8_locale));
    const std::string numbered = utf8.substr(0, 82 * 3) + ".000.txt";
    EXPECT_EQ(list_dir(dir / "to"), (std::vector<std::string>{numbered, on_disk})) << again.err;
    EXPECT_EQ(read_file(dir / ("to/" + numbered)), "other\n");
    ScratchDir short_dir;
    expect_dezarnx_makes(short_dir, text, utf8 + ".txt", "漢漢漢漢.txt", "long\n", utf8_locale, {}, "8.3");
}

// How mail may re-encode a Shift-JIS text: glibc's iconv from code page 932 and from its
// SHIFT_JIS table (which takes the tilde of "86~" for an overline, U+203E, and writes it
// in ISO-2022-JP as JIS-Roman), and Python's codecs, which give the wave dash as WAVE
// DASH; to UTF-8, EUC-JP and ISO-2022-JP.
struct Converter {
    const char* name;
    std::vector<std::string> command;  // reads the file named last, writes stdout
    bool dezarn_reads;                 // dezarn finds the header: UTF-8 with the tilde kept
};

std::vector<std::string> python_to(const char* codec) {
    return {"/usr/bin/env", "python3", "-c",
            std::string("import sys; sys.stdout.buffer.write(open(sys.argv[1],'rb').read().decode('shift_jis').encode('") +
                codec + "'))"};
}

const Converter converters[] = {
    {"iconv", {"/usr/bin/iconv", "-f", "CP932", "-t", "UTF-8"}, true},
    {"Python", python_to("utf-8"), true},
    {"iconv SHIFT_JIS", {"/usr/bin/iconv", "-f", "SHIFT_JIS", "-t", "UTF-8"}, false},
    {"iconv EUC-JP", {"/usr/bin/iconv", "-f", "CP932", "-t", "EUC-JP"}, false},
    {"Python EUC-JP", python_to("euc_jp"), false},
    {"iconv ISO-2022-JP", {"/usr/bin/iconv", "-f", "CP932", "-t", "ISO-2022-JP"}, false},
    {"iconv SHIFT_JIS ISO-2022-JP", {"/usr/bin/iconv", "-f", "SHIFT_JIS", "-t", "ISO-2022-JP"}, false},
    {"Python ISO-2022-JP", python_to("iso2022_jp"), false},
};

// What dezarnx -l makes of a text in the C locale: its report and the names it makes.
std::string dezarnx_in_the_c_locale(const std::string& text) {
    ScratchDir dir;
    ::mkdir((dir / "to").c_str(), 0777);
    write_file(dir / "to/text", text);
    RunResult r = run({dezarnx_path, "-l", "text"}, in(dir / "to", {"LC_ALL=C"}));
    return std::to_string(r.status) + "\n" + r.err + testing::PrintToString(list_dir(dir / "to"));
}

// The same text re-encoded by mail gives the same files and reports as its Shift-JIS
// original, header names included, in a UTF-8 locale and in the C locale: the name is
// taken back to Shift-JIS as the cells are. dezarn is given the texts whose names it
// reads back: those in UTF-8 with the tilde kept (it knows no "86‾").
TEST(NameRoundTrip, ReencodedTheSameNames) {
    for (const NameTrip& t : trips) {
        if (t.header_in_utf8) continue;
        ScratchDir dir;
        std::string text = encoded(dir, t.typed, contents_of(t), utf8_locale);
        for (const Converter& c : converters) {
            std::string what = std::string(t.what) + ", " + c.name;
            write_file(dir / "sjis", text);
            std::vector<std::string> argv = c.command;
            argv.push_back(dir / "sjis");
            RunResult converted = run(argv);
            // ISO-2022-JP has no half-width katakana, nor code page 932's FULLWIDTH TILDE: mail
            // cannot carry such a text so.
            if (converted.status != 0 && std::string(c.name).ends_with("ISO-2022-JP")) continue;
            ASSERT_EQ(converted.status, 0) << what << ": " << converted.err;
            if (c.dezarn_reads) {
                ScratchDir out;
                ::mkdir((out / "to").c_str(), 0777);
                write_file(out / "text", converted.out);
                RunResult r = run({dezarn_path, out / "text"}, in(out / "to", utf8_locale));
                EXPECT_EQ(r.out, t.dezarn_name + "\n") << what;
                EXPECT_EQ(list_dir(out / "to"), std::vector<std::string>{t.dezarn_name}) << what;
            }
            // dezarnx reads the re-encoded cells too.
            ScratchDir x;
            expect_dezarnx_makes(x, converted.out, t.dezarn_name, t.dezarnx_name, contents_of(t), utf8_locale, {}, what);
            // In the C locale the names are the original's bytes, as the original gives them.
            EXPECT_EQ(dezarnx_in_the_c_locale(converted.out), dezarnx_in_the_c_locale(text)) << what << ", C";
        }
    }
}

// In the C locale, and in a locale of another character set, names are bytes as they
// come: a UTF-8 name goes into the header as UTF-8 and comes back so; a Shift-JIS header
// name makes a file of those bytes.
TEST(NameRoundTrip, BytesAsTheyComeInAnyOtherLocale) {
    const std::vector<std::string> locales[] = {{"LC_ALL=C"}, {"LC_ALL=POSIX"}, {"LC_ALL=", "LANG=ja_JP.eucJP"}};
    for (const std::vector<std::string>& locale : locales) {
        for (const std::string& name : {std::string("夏休みの写真.jpg"), std::string("\x89\xc4\x8bx.txt")}) {
            ScratchDir dir;
            std::string text = encoded(dir, name, "abc", locale);
            EXPECT_EQ(first_line(text), "begin 86~ " + name + "\r\n") << locale.back();
            expect_dezarn_makes(dir, text, name, "abc", locale, locale.back());
        }
    }
}

// dezarnx too: a UTF-8 name is bytes walked as Shift-JIS, so its 8.3 cut may split a
// character, as it always did; with -l it comes back whole.
TEST(NameRoundTrip, DezarnxKeepsTheBytesInAnyOtherLocale) {
    struct Case {
        std::string name;
        std::string made;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"夏休みの写真.jpg", "夏休\xe3.jpg", {}},
        {"夏休みの写真.jpg", "夏休みの写真.jpg", {"-l"}},
        {"\x89\xc4\x8bx.txt", "\x89\xc4\x8bx.txt", {}},
    };
    const std::vector<std::string> locales[] = {{"LC_ALL=C"}, {"LC_ALL=", "LANG=ja_JP.eucJP"}};
    for (const std::vector<std::string>& locale : locales) {
        for (const Case& c : cases) {
            ScratchDir dir;
            std::string text = encoded(dir, c.name, "abc", locale);
            expect_dezarnx_makes(dir, text, c.name, c.made, "abc", locale, c.options, locale.back() + " " + c.made);
        }
    }
}

// A name that dezarn refuses, or whose file cannot be made, is shown in the locale's
// spelling on its name line and in the message, and nothing is created.
TEST(NameRoundTrip, RefusedNamesAreShownInTheLocalesSpelling) {
    struct Case {
        const char* what;
        std::string header_name;
        std::string shown;
    };
    const Case cases[] = {
        {"a UTF-8 name leaving the directory", "../夏.txt", "../夏.txt"},
        {"a Shift-JIS name leaving the directory", "\x89\xc4/../../x", "夏/../../x"},
        {"absolute, into the scratch directory", "@/\x89\xc4.txt", "@/夏.txt"},
        {"a missing directory", "無い/写真.jpg", "無い/写真.jpg"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ::mkdir((dir / "work").c_str(), 0777);
        auto placed = [&](std::string name) { return name[0] == '@' ? name.replace(0, 1, dir.path()) : name; };
        std::string shown = placed(c.shown);
        write_file(dir / "text", "begin 86~ " + placed(c.header_name) + "\r\n\xe9\xba\x96\x8e\r\n``\r\nend\r\nsize 1\r\n");
        RunResult r = run({dezarn_path, dir / "text"}, in(dir / "work", utf8_locale));
        EXPECT_EQ(r.out, shown + "\n") << c.what;
        // A name refused says no more; a directory that is missing says so.
        char expected[512];
        if (c.header_name.starts_with("無い")) {
            std::snprintf(expected, sizeof expected, dezarn::cannot_write_because.utf8, shown.c_str(), std::strerror(ENOENT));
        } else {
            std::snprintf(expected, sizeof expected, dezarn::cannot_write.utf8, shown.c_str());
        }
        EXPECT_EQ(messages(r.err), expected) << c.what;
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"text", "work"})) << c.what;
        EXPECT_EQ(list_dir(dir / "work"), std::vector<std::string>{}) << c.what;
    }
}

}  // namespace
