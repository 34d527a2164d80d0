// --help and --version of enzarn and dezarn: asked for only as the one argument; a file of
// that name is given as ./--help, and beside other arguments enzarn takes it for a file.
#include "decoder_messages.hpp"
#include "decoder_support.hpp"
#include "encoder_messages.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

using namespace testing_support;

template <typename... Values>
std::string with(const host::FixedText& text, Values... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, text.shift_jis, values...);
    return buffer;
}

// A summary a user can read in a terminal of 80 columns: the usage line first, each
// switch, the exit statuses and the manual page.
void expect_help(const std::string& text, const std::string& usage, const std::vector<std::string>& words) {
    EXPECT_TRUE(text.starts_with(usage)) << text;
    for (const std::string& word : words) EXPECT_NE(text.find(word), std::string::npos) << word;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
    EXPECT_TRUE(text.ends_with("\n"));
}

TEST(HelpAndVersion, AloneTheyAreAnsweredOnStandardOutput) {
    RunResult help = run({enzarn_path, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    expect_help(help.out, enzarn::usage_text, {"-4649", "-86~", "-24~", "./--help", "Exit status", "enzarn(1)"});
    help = run({dezarn_path, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    expect_help(help.out, dezarn::usage_text, {"./--help", "Exit status", "dezarn(1)"});
    for (const char* program : {enzarn_path, dezarn_path}) {
        RunResult version = run({program, "--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(std::strrchr(program, '/') + 1) + " (zarn tools) " ZARN_PACKAGE_VERSION "\n");
        EXPECT_EQ(version.err, "");
    }
    // Help that cannot be written is a failure like any other.
    RunOptions full;
    full.stdout_path = "/dev/full";
    RunResult lost = run({enzarn_path, "--help"}, full);
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err, with(enzarn::cannot_write_stdout, std::strerror(ENOSPC)));
    lost = run({dezarn_path, "--version"}, full);
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err, with(dezarn::cannot_write_because, "stdout", std::strerror(ENOSPC)));
}

TEST(HelpAndVersion, OtherwiseTheyAreFileNames) {
    ScratchDir dir;
    write_file(dir / "--help", "abc");
    write_file(dir / "f", "");
    RunOptions here;
    here.cwd = dir.path();
    RunResult as_file = run({enzarn_path, "./--help"}, here);
    EXPECT_EQ(as_file.status, 0);
    EXPECT_EQ(as_file.out, "begin 86~ ./--help\r\n\xE9\xBA\xE9\xB8\x8D\xF8\xE9\xC5\r\n" + trailer(3));
    // Beside other arguments enzarn takes --help and --version for files to encode.
    RunResult among = run({enzarn_path, "f", "--help", "--version"}, here);
    EXPECT_EQ(among.status, 1);
    EXPECT_EQ(among.out, "begin 86~ f\r\n\r\n" + trailer(0) + "begin 86~ --help\r\n\xE9\xBA\xE9\xB8\x8D\xF8\xE9\xC5\r\n" +
                             trailer(3));
    EXPECT_EQ(among.err, with(enzarn::cannot_open, "--version", std::strerror(ENOENT)));
    // dezarn reads a file of that name given as ./--help, and takes no second argument.
    write_file(dir / "--version", decoder_testing::zarn_text(24, "out", "xyz"));
    RunResult decoded = run({dezarn_path, "./--version"}, here);
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.out, "out\n");
    EXPECT_EQ(read_file(dir / "out"), "xyz");
    RunResult two = run({dezarn_path, "--help", "f"}, here);
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err, dezarn::usage_text);
}

}  // namespace
