// Whole names made into files in a scratch directory: the directories walked below the
// output directory, the candidate names, what the report line is given to show, and what
// cannot be made.
#include "output_files.hpp"
#include "output_scratch.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace dezarnx;
using output_testing::InScratchDir;
using output_testing::Names;
using output_testing::shown;
using testing_support::file_exists;
using testing_support::list_dir;
using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::write_file;

TEST(SetOutputDir, EndsTheDirectoryInASeparator) {
    const host::LocaleNames names;
    char output_dir[path_size];
    const std::pair<const char*, const char*> cases[] = {
        {"out", "out/"}, {"out/", "out/"}, {"out\\", "out\\"},
        {"C:", "C:/"}, {"out:", "out:/"},  // a colon is part of a name here
        {"\x95\x5C", "\x95\x5C/"},
    };
    for (const auto& [argument, expected] : cases) {
        EXPECT_FALSE(set_output_dir(output_dir, argument, names));
        EXPECT_STREQ(output_dir, expected) << argument;
    }
    std::string fits(254, 'd');
    EXPECT_FALSE(set_output_dir(output_dir, fits.c_str(), names));
    EXPECT_EQ(output_dir, fits + "/");
    const std::string too_long(255, 'd');
    const Failure failure = set_output_dir(output_dir, too_long.c_str(), names);
    EXPECT_EQ(failure.what, Failed::making_output);
    EXPECT_EQ(failure.object, too_long);
    EXPECT_EQ(set_output_dir(output_dir, "", names).what, Failed::making_output);
}

TEST(OpenOutput, PlacesTheHeaderNameBelowTheOutputDirectory) {
    constexpr std::int16_t all = 1024;
    struct Case {
        std::int16_t strip_level;
        const char* output_dir;  // the -O argument, or none
        bool upper_case;
        Names files;             // there beforehand
        const char* header;
        const char* report;      // after the scanner's "[%ld] %s"
        const char* written;
    };
    const Case cases[] = {
        {all, nullptr, false, {}, "dir/sub/file.txt", " -> file.txt\n", "file.txt"},
        {1, nullptr, false, {}, "dir/sub/file.txt", " -> sub/file.txt\n", "sub/file.txt"},
        {all, "out", false, {}, "dir/sub/file.txt", " -> file.txt -> out/file.txt\n", "out/file.txt"},
        {1, "out/new/", false, {}, "dir/sub/file.txt", " -> sub/file.txt -> out/new/sub/file.txt\n",
         "out/new/sub/file.txt"},
        {-2, nullptr, false, {}, "dir/file.txt", "\n", "dir/file.txt"},
        {all, nullptr, false, {}, "dir\\file.txt", " -> file.txt\n", "file.txt"},
        {all, nullptr, false, {}, "\x95\x5C.txt", "\n", "\x95\x5C.txt"},
        {all, nullptr, false, {}, "my file+1.txt", " -> my_file_.txt\n", "my_file_.txt"},
        {all, nullptr, false, {"file.txt"}, "file.txt", " -> file.000\n", "file.000"},
        {all, nullptr, false, {"file.txt", "file.000"}, "file.txt", " -> file.001\n", "file.001"},
        {all, nullptr, false, {"README"}, "README", " -> README.000\n", "README.000"},
        {0, nullptr, false, {"sub"}, "sub/file.txt", " -> _sub/file.txt\n", "_sub/file.txt"},
        {all, nullptr, true, {}, "dir/a.txt", " -> a.txt -> A.TXT\n", "A.TXT"},
        {all, "out", true, {}, "a.txt", " -> out/A.TXT\n", "out/A.TXT"},
        {0, nullptr, false, {}, "../x", "\n", "x"},
        {0, nullptr, false, {}, "/x", "\n", "x"},
        {0, nullptr, false, {}, "C:x", "\n", "C_x"},
        {0, "out", false, {}, "../x", " -> out/x\n", "out/x"},
        {0, nullptr, false, {}, "..//x", "\n", "x"},
        {0, nullptr, false, {}, "/../a/../../b", "\n", "a/b"},
        {0, nullptr, false, {}, "a/..", " -> a/_.\n", "a/_."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        InScratchDir here;
        for (const std::string& f : c.files) write_file(f, "earlier");
        here.rules.strip_level = c.strip_level;
        here.rules.upper_case = c.upper_case;
        if (c.output_dir != nullptr) here.set_output_dir(c.output_dir);
        EXPECT_EQ(here.decode(c.header), c.report);
        EXPECT_STREQ(here.output.name, c.written);
        EXPECT_EQ(read_file(c.written), "x");
    }
}

// In a UTF-8 locale the rules work on a name's Shift-JIS form, whether the header spells it
// in Shift-JIS or in UTF-8, and the file made and the report are in UTF-8; a name with no
// Shift-JIS form is walked as UTF-8; one with no UTF-8 spelling stays bytes. Only the part
// below the output directory is converted.
TEST(OpenOutput, NamesInAUtf8Locale) {
    std::string kanji_100;
    for (int i = 0; i < 100; ++i) kanji_100 += "\x8A\xBF";  // 漢 in Shift-JIS
    std::string kanji_85;
    for (int i = 0; i < 85; ++i) kanji_85 += "漢";           // 255 bytes of UTF-8
    struct Case {
        std::string header;
        std::string report;   // after the scanner's "[%ld] %s"
        std::string written;
        std::vector<std::string> options = {};  // "-l", "-U", "-p0", an -O argument
        Names files = {};     // there beforehand
        std::string shown = "";  // the header name as the report shows it, when not as it is
    };
    const Case cases[] = {
        {"\x93\xfa\x96{.txt", "\n", "日本.txt", {}, {}, "日本.txt"},
        {"日本.txt", "\n", "日本.txt"},
        {"夏休みの写真.jpg", " -> 夏休みの.jpg\n", "夏休みの.jpg"},
        {"夏休みの写真.jpg", "\n", "夏休みの写真.jpg", {"-l"}},
        {"dir/写真.jpg", " -> 写真.jpg\n", "写真.jpg"},
        // 表 is 95 5C in Shift-JIS: no separator; the backslash after ソ is one.
        {"表/x", "\n", "表/x", {"-p0"}},
        {"ソ\\x", " -> x\n", "x"},
        {"ポ|.txt", " -> ポ_.txt\n", "ポ_.txt"},
        {"Ångström.txt", " -> Ångstr.txt\n", "Ångstr.txt"},
        // Walked as UTF-8, the 85 of Å takes no letter after it as its trail byte.
        {"Ångström.txt", " -> ÅNGSTR.TXT\n", "ÅNGSTR.TXT", {"-U"}},
        // Bytes that read as UTF-8 ý too: half-width katakana, as zarn text spells them.
        {"\xc3\xbd.txt", "\n", "ﾃｽ.txt", {}, {}, "ﾃｽ.txt"},
        {"写真.jpg", " -> 写真.000\n", "写真.000", {}, {"写真.jpg"}},
        {"写真.jpg", " -> 写真.000.jpg\n", "写真.000.jpg", {"-l"}, {"写真.jpg"}},
        {"\x85\x40.txt", "\n", "\x85\x40.txt"},
        {"写真.jpg", " -> 出力/写真.jpg\n", "出力/写真.jpg", {"出力"}},
        {"写真.jpg", " -> \x8f\x6f/写真.jpg\n", "\x8f\x6f/写真.jpg", {"\x8f\x6f"}},
        {kanji_100, " -> " + kanji_85 + "\n", kanji_85, {"-l"}, {}, kanji_85 + "漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        InScratchDir here;
        here.names = host::LocaleNames(true);
        for (const std::string& f : c.files) write_file(f, "earlier");
        for (const std::string& o : c.options) {
            if (o == "-l") here.rules.long_names = true;
            else if (o == "-U") here.rules.upper_case = true;
            else if (o == "-p0") here.rules.strip_level = 0;
            else here.set_output_dir(o.c_str());
        }
        EXPECT_EQ(here.decode(c.header.c_str()), c.report);
        EXPECT_EQ(here.output.name, c.written);
        EXPECT_EQ(read_file(c.written), "x");
        EXPECT_EQ(shown_name(c.header.c_str(), here.names), c.shown.empty() ? c.header : c.shown);
    }
}

// In a UTF-8 locale no file is made whose name is no UTF-8, when the header name is
// Shift-JIS text or UTF-8: random names of every kind of character, with every option.
TEST(OpenOutput, InAUtf8LocaleEveryNameMadeIsUtf8) {
    std::mt19937 random(14);
    const std::vector<std::string> pieces = {
        "a", "Z", "0", ".", "..", "/", "\\", " ", "|", ":", "+", "~", "_", ".Z", "\x83\\", "\x95\\", "\x83|",
        "\x8a\xbf", "\x82\xa0", "\x81@", "\x81`", "\xb1", "\xdf", "\x93\xfa", "\x96{", "\xfa\x40", "\x87\x40",
    };
    const std::vector<std::string> utf8_only = {"😀", "é", "Á", "¥", "ö"};
    InScratchDir here;
    here.names = host::LocaleNames(true);
    for (int round = 0; round < 3000; ++round) {
        std::string sjis;
        for (auto n = 1 + random() % 40; n > 0; --n) sjis += pieces[random() % pieces.size()];
        std::optional<std::string> utf8 = host::utf8_spelling(sjis);
        ASSERT_TRUE(utf8) << sjis;
        // As Shift-JIS text, as UTF-8, or as UTF-8 with a character that has no Shift-JIS form.
        std::string header = sjis;
        if (const auto way = random() % 3; way > 0) {
            header = *utf8;
            if (way == 2) header = utf8_only[random() % utf8_only.size()] + header;
        }
        here.rules.long_names = random() % 2 == 0;
        here.rules.upper_case = random() % 2 == 0;
        here.rules.strip_level = static_cast<std::int16_t>(random() % 3 == 0 ? 1024 : random() % 3);
        here.output_dir[0] = '\0';
        if (random() % 2 == 0) here.set_output_dir("out");
        const OutputReport report = open_output(here.output, header.c_str(), here.place());
        if (report.failure) {
            EXPECT_TRUE(report.failure.what == Failed::making_output || report.failure.what == Failed::opening_output)
                << header;
            continue;
        }
        const std::string made = here.output.name;
        EXPECT_TRUE(host::is_utf8(made)) << header << " made " << made;
        EXPECT_TRUE(file_exists(made)) << made;
        EXPECT_TRUE(here.output.close());
        EXPECT_EQ(::unlink(made.c_str()), 0) << made;
    }
}

TEST(OpenOutput, UsesPathsUpToTheFullBuffer) {
    InScratchDir here;
    std::string dir(200, 'd');
    std::string name(54, 'n');  // 200 + 1 + 54 = 255 bytes
    here.set_output_dir(dir.c_str());
    EXPECT_EQ(here.decode(name.c_str()), " -> " + dir + "/nnnnnnnn\n");
}

TEST(OpenOutput, NeverWritesThroughALink) {
    InScratchDir here;
    ScratchDir elsewhere;
    ASSERT_EQ(::symlink((elsewhere / "target").c_str(), "file.txt"), 0);  // dangling
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), "sub"), 0);
    EXPECT_EQ(here.decode("file.txt"), " -> file.000\n");
    here.rules.strip_level = 1;
    EXPECT_EQ(here.decode("d/sub/f"), " -> sub/f -> _sub/f\n");
    EXPECT_TRUE(list_dir(elsewhere.path()).empty());
    EXPECT_EQ(list_dir("."), (Names{"_sub", "file.000", "file.txt", "sub"}));

    // The output directory is the user's own choice: a link there is followed.
    here.set_output_dir("sub");
    EXPECT_EQ(here.decode("g"), " -> sub/g\n");
    EXPECT_EQ(list_dir(elsewhere.path()), Names{"g"});
}

TEST(OpenOutput, TheUnderscoreNameFollowsTheLastNumber) {
    InScratchDir here;
    char name[16];
    write_file("file.txt", "");
    for (int n = 0; n <= 999; ++n) {
        std::snprintf(name, sizeof name, "file.%03d", n);
        write_file(name, "");
    }
    EXPECT_EQ(here.decode("file.txt"), " -> _file.txt\n");
    for (int n = 0; n <= 999; ++n) {
        std::snprintf(name, sizeof name, "_file.%03d", n);
        write_file(name, "");
    }
    const OutputReport report = open_output(here.output, "file.txt", here.place());
    EXPECT_EQ(shown(report), "");  // the line is left to the failure's report
    EXPECT_EQ(report.failure.what, Failed::making_output);
    EXPECT_EQ(report.failure.object, "_file.999");
}

// A path that cannot be made leaves the report line open, one that is made but cannot be
// opened ends it; either failure names the last path tried.
TEST(OpenOutput, WhatCannotBeMadeOrOpenedIsTold) {
    InScratchDir here;
    write_file("plain", "");
    std::string dir(200, 'd');
    std::string name(55, 'n');
    struct Case {
        const char* output_dir;  // the -O argument, or none
        std::string header;
        std::string report;      // what the line shows
        Failed what;
        std::string object;
    };
    const Case cases[] = {
        // A header name that ends in a separator leaves no name to open.
        {nullptr, "dir/", " -> \n", Failed::opening_output, ""},
        {"out", "dir/", " ->  -> out/\n", Failed::opening_output, "out/"},
        {"plain/sub", "f", "", Failed::making_output, "plain"},
        // Longer than the path buffers: refused rather than cut to another name.
        {dir.c_str(), name, "", Failed::making_output, dir + "/" + name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        here.output_dir[0] = '\0';
        if (c.output_dir != nullptr) here.set_output_dir(c.output_dir);
        const OutputReport report = open_output(here.output, c.header.c_str(), here.place());
        EXPECT_EQ(shown(report), c.report);
        EXPECT_EQ(report.failure.what, c.what);
        EXPECT_EQ(report.failure.object, c.object);
    }
    EXPECT_EQ(list_dir("."), (Names{"out", "plain"}));
}

TEST(FileKinds, DirectoriesAndDevicesAsTheNameSays) {
    ScratchDir dir;
    write_file(dir / "file", "");
    ASSERT_EQ(::symlink("/dev/null", (dir / "null").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "dir link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);

    EXPECT_TRUE(is_directory(dir.path().c_str()));
    EXPECT_TRUE(is_directory((dir / "dir link").c_str()));
    EXPECT_FALSE(is_directory("C:"));  // no drive: a name like any other
    for (const char* name : {"file", "missing", "dangling"}) EXPECT_FALSE(is_directory((dir / name).c_str())) << name;

    EXPECT_TRUE(is_char_device("/dev/null"));
    for (const char* name : {"file", "missing", "dangling", "null"})
        EXPECT_FALSE(is_char_device((dir / name).c_str())) << name;
}

}  // namespace
