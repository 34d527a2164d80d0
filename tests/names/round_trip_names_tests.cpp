// Names through enzarn and back in a UTF-8 locale: the header line carries the name in
// Shift-JIS, the decoder recreates it in UTF-8, whole; the same text re-encoded to UTF-8
// by converters we did not write gives the same names; the C locale keeps the bytes.
#include "decoder_messages.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <cstdio>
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
};

const NameTrip trips[] = {
    {.what = "ASCII", .typed = "photo.jpg", .header_name = "photo.jpg", .dezarn_name = "photo.jpg"},
    {.what = "a short Japanese name", .typed = "写真.jpg", .header_name = "\x8e\xca\x90^.jpg", .dezarn_name = "写真.jpg"},
    {.what = "longer than 8 bytes",
     .typed = "夏休みの写真.jpg",
     .header_name = "\x89\xc4\x8bx\x82\xdd\x82\xcc\x8e\xca\x90^.jpg",
     .dezarn_name = "夏休みの写真.jpg"},
    {.what = "trail bytes 5C", .typed = "ソ表能.txt", .header_name = "\x83\\\x95\\\x94\\.txt", .dezarn_name = "ソ表能.txt"},
    {.what = "a trail byte 7C and |", .typed = "ポ|.txt", .header_name = "\x83||.txt", .dezarn_name = "ポ|.txt"},
    {.what = "an emoji, which has no Shift-JIS form", .typed = "😀.png", .header_name = "😀.png", .dezarn_name = "😀.png",
     .header_in_utf8 = true},
    {.what = "blanks",
     .typed = "Quarterly Report 2026.pdf",
     .header_name = "Quarterly Report 2026.pdf",
     .dezarn_name = "Quarterly Report 2026.pdf"},
    {.what = "a blank and an ideographic space",
     .typed = "会議　メモ 2026.txt",
     .header_name = "\x89\xef\x8b" "c\x81@\x83\x81\x83\x82 2026.txt",
     .dezarn_name = "会議　メモ 2026.txt"},
    {.what = "two dots", .typed = "写真.2024.jpg", .header_name = "\x8e\xca\x90^.2024.jpg", .dezarn_name = "写真.2024.jpg"},
    // The yen sign's only code page 932 form is the byte 5C, a backslash: the name stays UTF-8.
    {.what = "a yen sign", .typed = "¥100.txt", .header_name = "¥100.txt", .dezarn_name = "¥100.txt",
     .header_in_utf8 = true},
    // Code page 932 gives WAVE DASH and FULLWIDTH TILDE one form, and spells it the second way.
    {.what = "a wave dash", .typed = "第1回〜2回.txt", .header_name = "\x91\xe6" "1\x89\xf1\x81`2\x89\xf1.txt",
     .dezarn_name = "第1回～2回.txt"},
    {.what = "Shift-JIS bytes, as a DOS disk holds them",
     .typed = "\x93\xfa\x96{.txt",
     .header_name = "\x93\xfa\x96{.txt",
     .dezarn_name = "日本.txt"},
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

// How mail may re-encode a Shift-JIS text: glibc's iconv from code page 932, and Python's
// shift_jis codec, which gives the wave dash as WAVE DASH.
struct Converter {
    const char* name;
    std::vector<std::string> command;  // reads the file named last, writes stdout
};

const Converter converters[] = {
    {"iconv", {"/usr/bin/iconv", "-f", "CP932", "-t", "UTF-8"}},
    {"Python",
     {"/usr/bin/env", "python3", "-c",
      "import sys; sys.stdout.buffer.write(open(sys.argv[1],'rb').read().decode('shift_jis').encode('utf-8'))"}},
};

// dezarn reads bodies only in Shift-JIS, so of a re-encoded text only the names are
// compared: those of the Shift-JIS original.
TEST(NameRoundTrip, ReencodedToUtf8TheSameNames) {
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
            ASSERT_EQ(converted.status, 0) << what << ": " << converted.err;
            ScratchDir out;
            ::mkdir((out / "to").c_str(), 0777);
            write_file(out / "text", converted.out);
            RunResult r = run({dezarn_path, out / "text"}, in(out / "to", utf8_locale));
            EXPECT_EQ(r.out, t.dezarn_name + "\n") << what;
            EXPECT_EQ(list_dir(out / "to"), std::vector<std::string>{t.dezarn_name}) << what;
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
        char expected[512];
        std::snprintf(expected, sizeof expected, dezarn::cannot_write.utf8, shown.c_str());
        EXPECT_EQ(messages(r.err), expected) << c.what;
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"text", "work"})) << c.what;
        EXPECT_EQ(list_dir(dir / "work"), std::vector<std::string>{}) << c.what;
    }
}

}  // namespace
