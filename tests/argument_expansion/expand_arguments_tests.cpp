// The whole expansion as a program sees it: the configuration file next to the program,
// then the command line, in a program that prints the vector it gets.
#include "programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
using Words = std::vector<std::string>;

const char* const printer = PRINT_ARGUMENTS_PATH;

Words entries(const std::string& out) {
    Words words;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\0', at);
        words.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The printer under another name in a scratch directory, with a configuration file.
class Program : public ::testing::Test {
protected:
    void install(const std::string& name, const std::string& config_name, const std::string& config) {
        path = dir / name;
        ASSERT_EQ(::symlink(printer, path.c_str()), 0);
        write_file(dir / config_name, config);
    }
    Words expand(const Words& arguments, RunOptions options = {}) {
        Words argv = {path};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (options.cwd.empty()) options.cwd = dir.path();
        RunResult r = run(argv, options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return entries(r.out);
    }
    ScratchDir dir;
    std::string path;
};

TEST_F(Program, ConfigurationWordsComeBeforeTheCommandLine) {
    install("prog", "prog.cfg", "-O outdir\n");
    EXPECT_EQ(expand({"-k", "x.zt"}), Words({lower(path), "-O", "outdir", "-k", "x.zt"}));
    EXPECT_EQ(expand({}), Words({lower(path), "-O", "outdir"}));
}

// The user's file (by $XDG_CONFIG_HOME, else by $HOME) before the site's: its words come
// first, and a lone CR in it ends the whole list there.
TEST_F(Program, TheUserFileComesBeforeTheSitesFile) {
    install("prog", "prog.cfg", "site \"s 1\"\n");
    std::filesystem::create_directories(dir / "home/.config/zarn");
    std::filesystem::create_directories(dir / "xdg/zarn");
    write_file(dir / "home/.config/zarn/dezarnx.cfg", "home 'h 1'\n");
    write_file(dir / "xdg/zarn/dezarnx.cfg", "xdg\n");
    RunOptions home;
    home.env = {"HOME=" + dir / "home"};
    EXPECT_EQ(expand({"x"}, home), Words({lower(path), "home", "h 1", "site", "s 1", "x"}));
    RunOptions xdg = home;
    xdg.env.push_back("XDG_CONFIG_HOME=" + dir / "xdg");
    EXPECT_EQ(expand({"x"}, xdg), Words({lower(path), "xdg", "site", "s 1", "x"}));
    write_file(dir / "xdg/zarn/dezarnx.cfg", "xdg\rcut\n");
    EXPECT_EQ(expand({"x"}, xdg), Words({lower(path), "xdg"}));
    EXPECT_EQ(expand({"x"}), Words({lower(path), "site", "s 1", "x"}));  // no home at all
}

TEST_F(Program, ExtensionReplacedOrAppended) {
    install("prog.exe", "prog.cfg", "replaced");
    EXPECT_EQ(expand({}), Words({lower(path), "replaced"}));
    install("plain", "plain.cfg", "appended");
    EXPECT_EQ(expand({}), Words({lower(path), "appended"}));
}

TEST_F(Program, NoConfigurationAndNoArguments) {
    install("prog", "other.cfg", "unused");
    EXPECT_EQ(expand({}), Words({lower(path)}));
}

TEST_F(Program, FoundThroughPathMeansTheRunningExecutable) {
    // argv[0] without a '/': the configuration sits next to the executable itself, not
    // in the current directory.
    std::filesystem::create_directory(dir / "real");
    std::filesystem::copy_file(printer, dir / "real/prog2");
    write_file(dir / "real/prog2.cfg", "beside-the-executable\n");
    ASSERT_EQ(::symlink((dir / "real/prog2").c_str(), (dir / "prog").c_str()), 0);
    write_file(dir / "prog.cfg", "in-the-current-directory\n");
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = run({"prog", "x"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(entries(r.out), Words({"prog", "beside-the-executable", "x"}));
}

TEST_F(Program, LongConfigurationWithCrLfLines) {
    std::string config;
    Words expected;
    for (int i = 0; i < 60; ++i) {
        std::string word = "-w";
        word += std::to_string(i);
        config += word + " \"a b\"\r\n";
        expected.push_back(word);
        expected.push_back("a b");
    }
    ASSERT_GT(config.size(), 256u);
    install("prog", "prog.cfg", config);
    expected.insert(expected.begin(), lower(path));
    expected.push_back("tail");
    EXPECT_EQ(expand({"tail"}), expected);
}

TEST_F(Program, LoneCrDropsTheRestAndTheCommandLine) {
    install("prog", "prog.cfg", "-O out\r -k\nmore\n");
    EXPECT_EQ(expand({"x.zt"}), Words({lower(path), "-O", "out"}));
}

TEST_F(Program, AQuoteLeftOpenInTheConfigurationEndsWithIt) {
    install("prog", "prog.cfg", "-O \"out dir\n");
    EXPECT_EQ(expand({"-k", "x"}), Words({lower(path), "-O", "out dir", "-k", "x"}));
}

TEST_F(Program, CommandLineArgumentsKeepTheirBytes) {
    install("prog", "prog.cfg", "");
    // UTF-8 names often end on a byte that Shift-JIS reads as a lead byte (0x9B here).
    const Words arguments = {"a b", "it's", "\"q\"", "back\\slash\\", "\x83\x5C", "\x81\"x", "",
                             "a\r", "*.none", "{x,y}", "\xE5\x87\xBA\xE5\x8A\x9B", "next"};
    Words expected = arguments;
    expected.insert(expected.begin(), lower(path));
    EXPECT_EQ(expand(arguments), expected);
}

TEST_F(Program, CommandLineWildcardsExpandInTheCurrentDirectory) {
    install("prog", "prog.cfg", "*.cfg");
    for (const char* f : {"b.txt", "a.txt", "c.txt"}) write_file(dir / f, "");
    EXPECT_EQ(expand({"*.txt", "a b*"}), Words({lower(path), "prog.cfg", "a.txt", "b.txt", "c.txt", "a b*"}));
    RunOptions no_sort;
    no_sort.env = {"XARGS=NO_SORT"};
    Words unsorted = expand({"*.txt"}, no_sort);
    ASSERT_EQ(unsorted.size(), 5u);
    std::sort(unsorted.begin() + 2, unsorted.end());
    EXPECT_EQ(unsorted, Words({lower(path), "prog.cfg", "a.txt", "b.txt", "c.txt"}));
}

TEST_F(Program, ANameTheShellExpandedIsNotExpandedAgain) {
    install("prog", "prog.cfg", "msg[1].txt");
    for (const char* f : {"msg1.txt", "msg[1].txt"}) write_file(dir / f, "");
    ASSERT_EQ(::mkdir((dir / "d*r").c_str(), 0777), 0);
    // What the shell passes for "*": each name once, as it stands. The configuration
    // file's words and a word that names nothing are patterns as before.
    EXPECT_EQ(expand({"d*r", "msg1.txt", "msg[1].txt", "m*[1].txt"}),
              Words({lower(path), "msg1.txt", "d*r", "msg1.txt", "msg[1].txt", "msg1.txt"}));
}

TEST_F(Program, StarPatternsOfAnyLengthEndSoon) {
    // A word of a million stars, and one of stars and letters, against a long name: each
    // star is a step of the walk over the name, never a level of recursion.
    install("prog", "prog.cfg", std::string(1000000, '*') + "b\n");
    write_file(dir / std::string(200, 'a'), "");
    std::string stars_and_letters;
    for (int i = 0; i < 20000; ++i) stars_and_letters += "*a";
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = run({"/usr/bin/timeout", "60", path, std::string(60000, '*') + "b", stars_and_letters + "*c"}, options);
    ASSERT_EQ(r.status, 0) << "status 124 means it ran out of time";
    EXPECT_EQ(entries(r.out), Words({lower(path), std::string(1000000, '*') + "b", std::string(60000, '*') + "b",
                                     stars_and_letters + "*c"}));
}

TEST_F(Program, OutOfMemoryMessage) {
    install("prog", "prog.cfg", "");
    RunOptions options;
    options.cwd = dir.path();
    options.env = {"XARGS_TEST_ALLOCATE=18446744073709551615", "ASAN_OPTIONS=allocator_may_return_null=1"};
    RunResult r = run({path}, options);
    EXPECT_EQ(r.status, 1);
    // A sanitizer's own note on the failed allocation comes first, in lines of its own.
    while (r.err.starts_with("==")) r.err.erase(0, r.err.find('\n') + 1);
    EXPECT_EQ(r.err, "xargs: not enought mem\r\n");
}

}  // namespace
