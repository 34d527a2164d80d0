// A locale that is set but not installed here: the variable that names it tells the
// character set, for enzarn's and dezarn's messages and for names.
#include "decoder_messages.hpp"
#include "encoder_messages.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

using namespace testing_support;

struct Case {
    std::vector<std::string> env;
    bool utf8;
};

const Case cases[] = {
    {{"LC_ALL=", "LANG=xx_YY.UTF-8"}, true},
    {{"LC_ALL=", "LANG=xx_YY.utf8"}, true},
    {{"LC_ALL=xx_YY.Utf-8@mod"}, true},
    {{"LC_ALL=", "LANG=xx_YY.eucJP"}, false},
    // The first of LC_ALL, LC_CTYPE and LANG that is set and not empty decides.
    {{"LC_ALL=", "LC_CTYPE=xx_YY.ISO-8859-1", "LANG=xx_YY.UTF-8"}, false},
    {{"LC_ALL=", "LC_CTYPE=", "LANG=xx_YY.UTF-8"}, true},
    {{"LC_ALL=xx_YY.eucJP", "LANG=C.UTF-8"}, false},
    // LANG is installed, but another category is not, so the locale as a whole is missing.
    {{"LC_ALL=", "LANG=C.UTF-8", "LC_MESSAGES=xx_YY.eucJP"}, true},
};

std::string describe(const Case& c) {
    std::string s;
    for (const std::string& e : c.env) s += e + " ";
    return s;
}

// A run in cwd with the case's locale variables.
RunOptions in_locale(const std::string& cwd, const Case& c) {
    RunOptions options;
    options.cwd = cwd;
    options.env = c.env;
    return options;
}

std::string message(const host::FixedText& text, bool utf8, const char* a, const char* b = "") {
    char line[512];
    std::snprintf(line, sizeof line, utf8 ? text.utf8 : text.shift_jis, a, b);
    return line;
}

TEST(MissingLocale, TheVariableDecidesForEnzarn) {
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir / "写真.jpg", "x");
        RunResult r = run({enzarn_path, "写真.jpg", "nofile"}, in_locale(dir.path(), c));
        EXPECT_EQ(r.err, message(enzarn::cannot_open, c.utf8, "nofile", std::strerror(ENOENT))) << describe(c);
        std::string header_name = c.utf8 ? "\x8e\xca\x90^.jpg" : "写真.jpg";
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "begin 86~ " + header_name + "\r\n") << describe(c);
    }
}

TEST(MissingLocale, TheVariableDecidesForDezarn) {
    for (const Case& c : cases) {
        ScratchDir dir;
        ::mkdir((dir / "work").c_str(), 0777);
        write_file(dir / "text", "begin 86~ \x8e\xca\x90^/x\r\n");
        const RunOptions options = in_locale(dir / "work", c);
        RunResult r = run({dezarn_path, dir / "text"}, options);
        std::string name = c.utf8 ? "写真/x" : "\x8e\xca\x90^/x";
        EXPECT_EQ(r.out, name + "\n") << describe(c);
        EXPECT_EQ(r.err, message(dezarn::cannot_write_because, c.utf8, name.c_str(), std::strerror(ENOENT))) << describe(c);

        r = run({dezarn_path, "nofile"}, options);
        EXPECT_EQ(r.err, message(dezarn::cannot_open, c.utf8, "nofile", std::strerror(ENOENT))) << describe(c);
    }
}

TEST(MissingLocale, TheVariableDecidesForDezarnx) {
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir / "text", "begin 644 \x8e\xca\x90^.jpg\n#86)C\n`\nend\n");
        RunResult r = run({dezarnx_path, "text"}, in_locale(dir.path(), c));
        std::string name = c.utf8 ? "写真.jpg" : "\x8e\xca\x90^.jpg";
        EXPECT_EQ(r.err, "Decoding from text ...\n[1] " + name + "\nsize 3 bytes\n") << describe(c);
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"text", name})) << describe(c);
    }
}

}  // namespace
