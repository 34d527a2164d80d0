// Output names: the 8.3 cleaning on its own, then whole names made in a scratch directory
// that the test works in, as the program works in its current directory. What cannot be
// made is reported as run control reports it.
#include "output_paths.hpp"
#include "programs.hpp"
#include "reports.hpp"
#include "run_control.hpp"
#include "settings.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace dezarnx;
using testing_support::file_exists;
using testing_support::list_dir;
using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::write_file;

using Names = std::vector<std::string>;

std::string cleaned(const char* source, bool final_dot) {
    char out[2 * path_size];
    clean_path(out, source, final_dot);
    return out;
}

TEST(CleanPath, MakesDosNamesComponentByComponent) {
    struct Case {
        const char* source;
        const char* expected;
        bool final_dot = false;
    };
    const Case cases[] = {
        {"longfilename.text", "longfile.tex"},
        {"my file+1.txt", "my_file_.txt"},
        {".profile", "_profile"},
        {"dir/.profile", "dir/_profile"},
        {"archive.tar.Z", "archive.taZ"},
        {"a.tarball.z", "a.taz"},
        {"a.b.c", "a_b.c"},
        {"name.tar.gz", "name_tar.gz"},
        {"ab;c=d[e].f", "ab_c_d_e.f"},
        {"!#$&'()-@^_{}~", "!#$&'()-"},
        // Half-width katakana stay; a lead byte without its trail byte, 80, A0, FD do not.
        {"\xB1\xB2\x81 \x80\xA0\xFD", "\xB1\xB2_____"},
        // A two-byte character that does not fit whole is dropped whole (\x8A\xBF is 漢).
        {"abcdefg\x8A\xBF.txt", "abcdefg.txt"},
        {"a.bc\x8A\xBF", "a.bc"},
        // 表 is 95 5C: its trail byte is no separator.
        {"\x95\x5C\x8E\xA6.txt", "\x95\x5C\x8E\xA6.txt"},
        {"dir\\\x95\x5C\\x", "dir/\x95\x5C/x"},
        {"a//b\\\\c", "a/b/c"},
        {"C:x", "C:x"},
        {"1:x", "1_x"},
        {"./a/../b", "./a/../b"},
        {"x/..", "x/_."},
        {"x/.", "x/_"},
        {"x/..", "x/..", true},
        {"x/.", "x/.", true},
    };
    for (const Case& c : cases) EXPECT_EQ(cleaned(c.source, c.final_dot), c.expected) << c.source;
}

// A name left in UTF-8 (it has no Shift-JIS form) is walked as UTF-8: its characters stay
// whole where a walk in Shift-JIS pairs would split them; a byte that starts no character
// is no name byte. With -l nothing is cut to 8.3, blanks stay, and a component is cut at
// 255 bytes, before its extension while it has a character there.
TEST(CleanPath, InEachSpellingAndWithLongNames) {
    using host::Spelling;
    const std::string kanji_130 = [] {
        std::string s;
        for (int i = 0; i < 130; ++i) s += "\x8A\xBF";
        return s;
    }();
    struct Case {
        std::string source;
        std::string expected;
        Spelling spelling = Spelling::in_utf8;
        int long_names = 0;
    };
    const Case cases[] = {
        {"Ångström.txt", "Ångstr.txt"},
        {"Ångström.txt", "\xC3\x85ngstr\xC3.txt", Spelling::in_shift_jis},  // as bytes, in the C locale
        {"😀😀😀.png", "😀😀.png"},
        {"¥100 yen.txt", "¥100_ye.txt"},
        {"a\xC3(\xB1.txt", "a_(_.txt"},
        {"a\xB1.txt", "a\xB1.txt", Spelling::in_shift_jis},
        {"Quarterly Report 2026.pdf", "Quarterly Report 2026.pdf", Spelling::in_shift_jis, 1},
        {"my file+1;2.txt", "my file_1_2.txt", Spelling::in_shift_jis, 1},
        {"archive.tar.Z", "archive.taZ", Spelling::in_shift_jis, 1},
        {"a.b.c", "a_b.c", Spelling::in_shift_jis, 1},
        {".profile", "_profile", Spelling::in_shift_jis, 1},
        {"dir.d/longfilename.text", "dir.d/longfilename.text", Spelling::in_shift_jis, 1},
        {std::string(260, 'a') + ".txt", std::string(251, 'a') + ".txt", Spelling::in_shift_jis, 1},
        {std::string(300, 'b'), std::string(255, 'b'), Spelling::in_shift_jis, 1},
        {"a" + kanji_130, "a" + kanji_130.substr(0, 254), Spelling::in_shift_jis, 1},
        {kanji_130, kanji_130.substr(0, 254), Spelling::in_shift_jis, 1},
        {"x." + std::string(300, 'e'), "x." + std::string(253, 'e'), Spelling::in_shift_jis, 1},
    };
    for (const Case& c : cases) {
        settings.long_names = c.long_names;
        char out[400];
        clean_path(out, c.source.c_str(), false, c.spelling);
        EXPECT_EQ(out, c.expected) << c.source;
    }
    settings.long_names = 0;
}

TEST(CutPoint, CutsBeforeTheFirstCharacterThatWouldNotFit) {
    const char run[] = "abcdefg\x8A\xBF";
    EXPECT_EQ(cut_point(run, run + 9, 9), nullptr);
    EXPECT_EQ(cut_point(run, run + 9, 8), run + 7);
    EXPECT_EQ(cut_point(run, run + 9, 7), run + 7);
    EXPECT_EQ(cut_point(run, run + 9, 6), run + 6);
}

TEST(UpperCaseName, ChangesAsciiLettersOnly) {
    char path[] = "dir/a.txt\x82\x61z";  // 82 61 is a two-byte character
    upper_case_name(path);
    EXPECT_STREQ(path, "DIR/A.TXT\x82\x61Z");
    // Walked in UTF-8, the last byte of Á (C3 81) takes no letter after it as a partner.
    char utf8[] = "Áb.txt";
    upper_case_name(utf8, host::Spelling::in_utf8);
    EXPECT_STREQ(utf8, "ÁB.TXT");
}

TEST(SetOutputDir, EndsTheDirectoryInASeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"out", "out/"}, {"out/", "out/"}, {"out\\", "out\\"}, {"C:", "C:"},
        {"", "/"},  // the root directory
        {"\x95\x5C", "\x95\x5C/"},
    };
    for (const auto& [argument, expected] : cases) {
        EXPECT_FALSE(set_output_dir(argument));
        EXPECT_STREQ(settings.output_dir, expected) << argument;
    }
    std::string fits(254, 'd');
    EXPECT_FALSE(set_output_dir(fits.c_str()));
    EXPECT_EQ(settings.output_dir, fits + "/");
}

// What a failure comes to: the message run control writes, and the status.
struct Reported {
    std::string err;
    int status;
};

Reported reported(const Failure& failure) {
    testing::internal::CaptureStderr();
    int status = report_failure(failure);
    return {testing::internal::GetCapturedStderr(), status};
}

TEST(SetOutputDir, ADirectoryThatDoesNotFitIsRefused) {
    std::string too_long(255, 'd');
    Reported r = reported(set_output_dir(too_long.c_str()));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "dezarnx: can't make `" + too_long + "'.\n");
}

// Works in a fresh directory (work, inside a scratch directory that holds nothing else,
// so that anything written beside it shows), with the settings of an empty command line.
class InScratchDir {
public:
    InScratchDir() {
        char cwd[PATH_MAX];
        EXPECT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        home_ = cwd;
        EXPECT_EQ(::mkdir((outer / "work").c_str(), 0777), 0);
        EXPECT_EQ(::chdir((outer / "work").c_str()), 0);
        settings = Settings{};
    }
    ~InScratchDir() {
        EXPECT_EQ(list_dir(outer.path()), Names{"work"});
        EXPECT_EQ(::chdir(home_.c_str()), 0);
    }
    ScratchDir outer;
    OutputFile output;

    // A header line met: open_output's part of the report, then the file's bytes
    // written and the file closed as at its end line.
    std::string decode(const char* header, const std::string& bytes = "x") {
        testing::internal::CaptureStderr();
        leave_report_line_open();
        EXPECT_FALSE(open_output(output, header));
        std::string report = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(output.write(bytes.data(), bytes.size()) && output.flush());
        EXPECT_TRUE(output.close());
        return report;
    }

    // A header line whose output cannot be made: what open_output and then run control
    // write after the scanner's "[%ld] %s" (ending that line first), and the status the run
    // ends with.
    Reported fail_to_open(const char* header) {
        testing::internal::CaptureStderr();
        leave_report_line_open();
        Failure failure = open_output(output, header);
        std::string report = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(failure);
        Reported r = reported(failure);
        return {report + r.err, r.status};
    }

    std::string drop() {
        testing::internal::CaptureStderr();
        drop_duplicate(output);
        return testing::internal::GetCapturedStderr();
    }

private:
    std::string home_;
};

TEST(OpenOutput, PlacesTheHeaderNameBelowTheOutputDirectory) {
    constexpr std::int16_t all = 1024;
    struct Case {
        std::int16_t strip_level;
        const char* output_dir;  // the -O argument, or none
        int upper_names;
        Names files;             // there beforehand
        const char* header;
        const char* report;      // after the scanner's "[%ld] %s"
        const char* written;
    };
    const Case cases[] = {
        {all, nullptr, 0, {}, "dir/sub/file.txt", " -> file.txt\n", "file.txt"},
        {1, nullptr, 0, {}, "dir/sub/file.txt", " -> sub/file.txt\n", "sub/file.txt"},
        {all, "out", 0, {}, "dir/sub/file.txt", " -> file.txt -> out/file.txt\n", "out/file.txt"},
        {1, "out/new/", 0, {}, "dir/sub/file.txt", " -> sub/file.txt -> out/new/sub/file.txt\n",
         "out/new/sub/file.txt"},
        {-2, nullptr, 0, {}, "dir/file.txt", "\n", "dir/file.txt"},
        {all, nullptr, 0, {}, "dir\\file.txt", " -> file.txt\n", "file.txt"},
        {all, nullptr, 0, {}, "\x95\x5C.txt", "\n", "\x95\x5C.txt"},
        {all, nullptr, 0, {}, "my file+1.txt", " -> my_file_.txt\n", "my_file_.txt"},
        {all, nullptr, 0, {"file.txt"}, "file.txt", " -> file.000\n", "file.000"},
        {all, nullptr, 0, {"file.txt", "file.000"}, "file.txt", " -> file.001\n", "file.001"},
        {all, nullptr, 0, {"README"}, "README", " -> README.000\n", "README.000"},
        {0, nullptr, 0, {"sub"}, "sub/file.txt", " -> _sub/file.txt\n", "_sub/file.txt"},
        {all, nullptr, 1, {}, "dir/a.txt", " -> a.txt -> A.TXT\n", "A.TXT"},
        {all, "out", 1, {}, "a.txt", " -> out/A.TXT\n", "out/A.TXT"},
        {0, nullptr, 0, {}, "../x", "\n", "x"},
        {0, nullptr, 0, {}, "/x", "\n", "x"},
        {0, nullptr, 0, {}, "C:x", "\n", "C_x"},
        {0, "out", 0, {}, "../x", " -> out/x\n", "out/x"},
        {0, nullptr, 0, {}, "..//x", "\n", "x"},
        {0, nullptr, 0, {}, "/../a/../../b", "\n", "a/b"},
        {0, nullptr, 0, {}, "a/..", " -> a/_.\n", "a/_."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        InScratchDir here;
        for (const std::string& f : c.files) write_file(f, "earlier");
        settings.strip_level = c.strip_level;
        settings.upper_names = c.upper_names;
        if (c.output_dir != nullptr) set_output_dir(c.output_dir);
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
        {"Ábc.txt", " -> ÁBC.TXT\n", "ÁBC.TXT", {"-U"}},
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
        settings.names = host::LocaleNames(true);
        for (const std::string& f : c.files) write_file(f, "earlier");
        for (const std::string& o : c.options) {
            if (o == "-l") settings.long_names = 1;
            else if (o == "-U") settings.upper_names = 1;
            else if (o == "-p0") settings.strip_level = 0;
            else set_output_dir(o.c_str());
        }
        EXPECT_EQ(here.decode(c.header.c_str()), c.report);
        EXPECT_EQ(here.output.name, c.written);
        EXPECT_EQ(read_file(c.written), "x");
        EXPECT_EQ(shown_name(c.header.c_str()), c.shown.empty() ? c.header : c.shown);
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
        settings = Settings{};
        settings.names = host::LocaleNames(true);
        settings.long_names = static_cast<int>(random() % 2);
        settings.upper_names = static_cast<int>(random() % 2);
        settings.strip_level = static_cast<std::int16_t>(random() % 3 == 0 ? 1024 : random() % 3);
        if (random() % 2 == 0) set_output_dir("out");
        testing::internal::CaptureStderr();
        Failure failure = open_output(here.output, header.c_str());
        testing::internal::GetCapturedStderr();
        if (failure) {
            EXPECT_TRUE(failure.what == Failed::making_output || failure.what == Failed::opening_output) << header;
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
    set_output_dir(dir.c_str());
    EXPECT_EQ(here.decode(name.c_str()), " -> " + dir + "/nnnnnnnn\n");
}

TEST(OpenOutput, NeverWritesThroughALink) {
    InScratchDir here;
    ScratchDir elsewhere;
    ASSERT_EQ(::symlink((elsewhere / "target").c_str(), "file.txt"), 0);  // dangling
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), "sub"), 0);
    EXPECT_EQ(here.decode("file.txt"), " -> file.000\n");
    settings.strip_level = 1;
    EXPECT_EQ(here.decode("d/sub/f"), " -> sub/f -> _sub/f\n");
    EXPECT_TRUE(list_dir(elsewhere.path()).empty());
    EXPECT_EQ(list_dir("."), (Names{"_sub", "file.000", "file.txt", "sub"}));

    // The output directory is the user's own choice: a link there is followed.
    set_output_dir("sub");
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
    Reported r = here.fail_to_open("file.txt");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "\ndezarnx: can't make `_file.999'.\n");
}

TEST(OpenOutput, WhatCannotBeMadeOrOpenedEndsTheRun) {
    InScratchDir here;
    write_file("plain", "");
    std::string dir(200, 'd');
    std::string name(55, 'n');
    struct Case {
        const char* output_dir;  // the -O argument, or none
        std::string header;
        std::string err;
    };
    const Case cases[] = {
        // A header name that ends in a separator leaves no name to open.
        {nullptr, "dir/", " -> \ndezarnx: can't open `'.\n"},
        {"out", "dir/", " ->  -> out/\ndezarnx: can't open `out/'.\n"},
        {"plain/sub", "f", "\ndezarnx: can't make `plain'.\n"},
        // Longer than the path buffers: refused rather than cut to another name.
        {dir.c_str(), name, "\ndezarnx: can't make `" + dir + "/" + name + "'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        settings.output_dir[0] = '\0';
        if (c.output_dir != nullptr) set_output_dir(c.output_dir);
        Reported r = here.fail_to_open(c.header.c_str());
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(list_dir("."), (Names{"out", "plain"}));
}

TEST(DropDuplicate, RemovesALaterCopyWithTheSameBytes) {
    InScratchDir here;
    EXPECT_EQ(here.decode("file.txt", "first"), "\n");
    EXPECT_EQ(here.drop(), "");  // the walk stops at the file's own name
    EXPECT_EQ(here.decode("file.txt", "second"), " -> file.000\n");
    EXPECT_EQ(here.drop(), "");
    EXPECT_EQ(here.decode("file.txt", "second"), " -> file.001\n");
    EXPECT_EQ(here.drop(), "dezarnx: `file.001' and `file.000' are the same, `file.001' is deleted.\n");
    EXPECT_EQ(here.decode("file.txt", "first"), " -> file.001\n");
    EXPECT_EQ(here.drop(), "dezarnx: `file.001' and `file.txt' are the same, `file.001' is deleted.\n");
    EXPECT_EQ(list_dir("."), (Names{"file.000", "file.txt"}));

    set_output_dir("out");
    settings.upper_names = 1;
    here.decode("a.txt", "same");
    here.decode("a.txt", "same");
    EXPECT_EQ(here.drop(), "dezarnx: `out/A.000' and `out/A.TXT' are the same, `out/A.000' is deleted.\n");
    EXPECT_EQ(list_dir("out"), Names{"A.TXT"});
}

// Both files opened as the duplicate check opens them, with shared locks.
bool differ(const std::string& first, const std::string& second) {
    int a = open_to_compare(first.c_str(), LOCK_SH);
    int b = open_to_compare(second.c_str(), LOCK_SH);
    bool result = files_differ(a, b);
    for (int fd : {a, b})
        if (fd >= 0) ::close(fd);
    return result;
}

// The candidates are walked again in the names' spelling on disk, numbered as they were.
TEST(DropDuplicate, InAUtf8LocaleAndWithLongNames) {
    InScratchDir here;
    settings.names = host::LocaleNames(true);
    here.decode("\x8e\xca\x90^.jpg", "same");
    EXPECT_EQ(here.decode("写真.jpg", "same"), " -> 写真.000\n");
    EXPECT_EQ(here.drop(), "dezarnx: `写真.000' and `写真.jpg' are the same, `写真.000' is deleted.\n");
    settings.long_names = 1;
    EXPECT_EQ(here.decode("写真.jpg", "other"), " -> 写真.000.jpg\n");
    EXPECT_EQ(here.drop(), "");
    EXPECT_EQ(here.decode("写真.jpg", "other"), " -> 写真.001.jpg\n");
    EXPECT_EQ(here.drop(), "dezarnx: `写真.001.jpg' and `写真.000.jpg' are the same, `写真.001.jpg' is deleted.\n");
    EXPECT_EQ(list_dir("."), (Names{"写真.000.jpg", "写真.jpg"}));
}

TEST(FilesDiffer, SameOnlyForRegularFilesWithEqualBytes) {
    ScratchDir dir;
    std::string bytes = testing_support::random_bytes(40000, 7);  // whole blocks and a part
    write_file(dir / "a", bytes);
    write_file(dir / "copy", bytes);
    std::string changed = bytes;
    changed[39000] ^= 1;
    write_file(dir / "changed", changed);
    write_file(dir / "shorter", bytes.substr(0, 39999));
    write_file(dir / "empty", "");
    write_file(dir / "empty too", "");
    write_file(dir / "being written", bytes);
    ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0777), 0);
    // Another run writing it holds an exclusive lock.
    int writer = ::open((dir / "being written").c_str(), O_WRONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    EXPECT_FALSE(differ(dir / "a", dir / "copy"));
    EXPECT_FALSE(differ(dir / "empty", dir / "empty too"));
    const std::pair<const char*, const char*> differing[] = {
        {"a", "changed"}, {"a", "shorter"}, {"a", "missing"}, {"missing", "a"},
        {"a", "link"}, {"link", "a"}, {"sub", "sub"}, {"a", "being written"}, {"being written", "a"},
    };
    for (const auto& [first, second] : differing)
        EXPECT_TRUE(differ(dir / first, dir / second)) << first << " " << second;
    ::close(writer);
    EXPECT_FALSE(differ(dir / "a", dir / "being written"));
}

TEST(FileKinds, DirectoriesAndDevicesAsTheNameSays) {
    ScratchDir dir;
    write_file(dir / "file", "");
    ASSERT_EQ(::symlink("/dev/null", (dir / "null").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "dir link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);

    EXPECT_TRUE(is_directory(dir.path().c_str()));
    EXPECT_TRUE(is_directory((dir / "dir link").c_str()));
    EXPECT_TRUE(is_directory("C:"));  // a drive
    for (const char* name : {"file", "missing", "dangling"}) EXPECT_FALSE(is_directory((dir / name).c_str())) << name;

    EXPECT_TRUE(is_char_device("/dev/null"));
    for (const char* name : {"file", "missing", "dangling", "null"})
        EXPECT_FALSE(is_char_device((dir / name).c_str())) << name;
}

}  // namespace
