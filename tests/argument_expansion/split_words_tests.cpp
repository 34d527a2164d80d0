// Word splitting and quoting, the configuration file's name and text, and the host's
// words of the command line rebuilt as argument text.
#include "expansion_support.hpp"

#include "argument_expansion.hpp"
#include "programs.hpp"
#include "xargs_memory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using expansion_testing::InScratchDir;
using expansion_testing::split;
using Words = std::vector<std::string>;

std::string quoted(const Words& words) {
    std::string s;
    for (const auto& w : words) s += "[" + w + "]";
    return s;
}

// Runs in an empty directory: the wildcard words here match nothing and stay literal.
TEST(SplitWords, Table) {
    InScratchDir here;
    struct Case { std::string text; Words words; };
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"  a\tb  c ", {"a", "b", "c"}},
        {"a\nb\n\nc", {"a", "b", "c"}},
        {"\"a b\"", {"a b"}},
        {"'it\"s'", {"it\"s"}},
        {"x\"a b\"y'c d'", {"xa byc d"}},
        {"\\\"", {"\""}},
        {"\\\"a b", {"\"a", "b"}},
        {"'a\\'b' \"c\\\"d\"", {"a'b", "c\"d"}},
        {"\"\" '' x\"\"", {"", "", "x"}},
        {"\"a b", {"a b"}},               // an open quote runs to the end
        {"'a \"b' c", {"a \"b", "c"}},
        {"a\\b \\\\x C:\\DOS\\", {"a\\b", "\\\\x", "C:\\DOS\\"}},
        {"'*' \"?\"", {"*", "?"}},
        {"\\{a,b} '{a}' a\\}", {"{a,b}", "{a}", "a\\}"}},
        {"{zz} x[y", {"{zz}", "x[y"}},    // no match: the literal form, '{' included
        {"a\rb c", {"a"}},                // everything after a CR is dropped
        {"a \r", {"a"}},
        // A lead byte takes the byte after it as its partner, whatever it is.
        {"\x83\x5C\"x\"", {"\x83\x5Cx"}},
        {"\x81\" b", {"\x81\"", "b"}},
        {"\x81 a", {"\x81 a"}},
        {"a\x81", {"a\x81"}},
        {"\x81*", {"\x81*"}},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted(split(c.text)), quoted(c.words)) << c.text;
}

TEST(SplitWords, CrCutsTheText) {
    InScratchDir here;
    EXPECT_EQ(split("a\rb c"), Words({"a"}));
    EXPECT_EQ(split("ab c \"d\re\""), Words({"ab", "c", "d"}));
}

TEST(SplitWords, EntryZeroIsTheOldProgramPathLowerCased) {
    char program[] = "/Usr/Bin/DEZARNX";
    char* old[] = {program, nullptr};
    int argc = 1;
    char** argv = old;
    char text[] = "A B";
    xargs::split_words(text, argc, argv);
    ASSERT_EQ(argc, 3);
    EXPECT_EQ(argv[0], program);
    EXPECT_STREQ(program, "/usr/bin/dezarnx");
    EXPECT_EQ(argv[3], nullptr);
    EXPECT_EQ(expansion_testing::take_vector(argc, argv), Words({"/usr/bin/dezarnx", "A", "B"}));
}

TEST(ExpandArguments, AbsentProgramPathGivesAnEmptyEntryZero) {
    char* none[] = {nullptr};
    int argc = 0;
    char** argv = none;
    xargs::expand_arguments(argc, argv);
    ASSERT_EQ(argc, 1);
    EXPECT_STREQ(argv[0], "");
    EXPECT_EQ(argv[1], nullptr);
    std::free(argv[0]);
    std::free(argv);
}

TEST(SplitWords, WordsOfAnyLength) {
    InScratchDir here;
    std::string long_word(5000, 'w');
    EXPECT_EQ(split("a \"" + long_word + " x\" b"), Words({"a", long_word + " x", "b"}));
}

TEST(ConfigFileName, ExtensionOfTheLastComponent) {
    struct Case { const char* program, * config; };
    for (const Case& c : {
             Case{"/usr/local/bin/dezarnx", "/usr/local/bin/dezarnx.cfg"},
             Case{"C:\\BIN\\DEZARNX.EXE", "C:\\BIN\\DEZARNX.cfg"},
             Case{"./dezarnx", "./dezarnx.cfg"},
             Case{"/a.b/prog", "/a.b/prog.cfg"},
             Case{"a.b\\prog", "a.b\\prog.cfg"},
             Case{"x.y.z", "x.y.cfg"},
             Case{"dir/.hidden", "dir/.cfg"},
             Case{"", ".cfg"},
             // A trail byte 0x5C is no separator; a lead byte without a trail byte
             // stands alone, so the byte after it counts.
             Case{"a.b\x83\x5C" "c", "a.cfg"},
             Case{"a.b\x83/c", "a.b\x83/c.cfg"},
             Case{"a\x83.c", "a\x83.cfg"},
         }) {
        char* name = xargs::config_file_name(c.program);
        EXPECT_STREQ(name, c.config) << c.program;
        std::free(name);
    }
}

std::string config_text(const std::string& bytes) {
    ScratchDir dir;
    write_file(dir / "x.cfg", bytes);
    char* text = xargs::read_config_text((dir / "x.cfg").c_str());
    std::string s = text;
    std::free(text);
    return s;
}

TEST(ReadConfigText, TextModeLinesAsOneLine) {
    struct Case { std::string file, text; };
    const std::string many_lines = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) {
            s += "-word";
            s += std::to_string(i);
            s += "\r\n";
        }
        return s;
    }();
    std::string many_spaced;
    for (char c : many_lines) {
        if (c != '\r') many_spaced += c == '\n' ? ' ' : c;
    }
    const std::string long_line(1000, 'q');
    for (const Case& c : {
             Case{"-O out\n-k\n", "-O out -k "},
             Case{"-O out\r\n-k\r\n", "-O out -k "},
             Case{"last line without end", "last line without end"},
             Case{"a\rb\nc\n", "a\rb c "},              // a lone CR arrives as it is
             Case{"a\r", "a\r"},
             Case{"a\nb\x1A" "c\nd\n", "a b"},          // 1A ends the file
             Case{std::string("ab\0cd\nef\n", 9), "abef "},  // the rest of a line after a NUL is lost
             Case{std::string("\0x\ny\n", 5), "y "},
             Case{"", ""},
             Case{many_lines, many_spaced},
             Case{long_line + "\n" + long_line, long_line + " " + long_line},
             Case{std::string(255, 'a') + "\nb\n", std::string(255, 'a') + " b "},
             Case{std::string(254, 'a') + "\r\nb\n", std::string(254, 'a') + " b "},
         }) {
        EXPECT_EQ(config_text(c.file), c.text) << c.file.substr(0, 40);
    }
}

TEST(ReadConfigText, MissingFileGivesEmptyText) {
    ScratchDir dir;
    char* text = xargs::read_config_text((dir / "none.cfg").c_str());
    EXPECT_STREQ(text, "");
    std::free(text);
}

std::string text_of(const std::string& argument) {
    char* text = xargs::argument_text(argument.c_str());
    std::string s = text;
    std::free(text);
    return s;
}

// The words expand_arguments makes of the arguments (there is no configuration file
// beside a program path in a directory that does not exist).
Words round_trip(const Words& arguments) {
    std::string program = "/no-such-directory/prog";  // entry 0, lower-cased in place
    std::vector<char*> argv = {program.data()};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    int argc = static_cast<int>(argv.size());
    char** vector = argv.data();
    xargs::expand_arguments(argc, vector);
    Words words(vector + 1, vector + argc);
    for (int i = 1; i < argc; ++i) std::free(vector[i]);
    std::free(vector);
    return words;
}

std::string texts_of(const Words& arguments) {
    std::string s;
    for (const auto& a : arguments) s.append("<").append(text_of(a)).append(">");
    return s;
}

TEST(ArgumentText, EachArgumentComesBackExactly) {
    InScratchDir here;
    const Words table[] = {
        {},
        {"a", "b"},
        {"a b", "\tx\t", "\n", " ", "a\r", "\r\n"},
        {"it's", "say \"hi\"", "\"", "'", "\"\"", "''"},
        {"\\", "a\\", "\\\\", "a\\ b", "a\\\\ b", "\\\"", "\\'", "x\\ ", " \\", "\\\\\"\\"},
        {"", "", "a"},
        {"", "x"},
        {"*", "a*b", "?", "[x]", "{a,b}", "'*'", "\"?\"", "a }", "a\\}"},
        {"\\{a,b}", "x\\{"},          // the brace stays literal, the bytes exact
        {"\x83\x5C", "\x83\x5C\"", "\x81\"", "\x81'", "\x81 ", "\x81\\", "\x81\x81", "\x83\x5C "},
        {"\xE0\x40" "a b", "\xFC\xFC", "\xA0\xDF"},
        {"last lead\x81"},
        {"a\x81", "b", "\x9B"},           // a lead byte at the end stands alone
        {"a", "blank partner at the end\x81 "},
        {"\x81\r"},
        {"-O", "out dir", "--", "-/"},
    };
    for (const Words& arguments : table) {
        EXPECT_EQ(quoted(round_trip(arguments)), quoted(arguments)) << texts_of(arguments);
    }
}

TEST(ArgumentText, TheOneInexactCase) {
    InScratchDir here;
    // A backslash right before '{' keeps its bytes; the brace is then literal.
    EXPECT_EQ(text_of("\\{a}"), "\\\\{a}");
    EXPECT_EQ(texts_of({"a b*", "\"x\"", "{y}"}), "<a\" \"b*><\\\"x\\\"><{y}>");
}

TEST(ArgumentText, RandomArgumentsComeBackExactly) {
    InScratchDir here;
    // Separators stay out of words with wildcards, which would reach other directories.
    const std::string bytes = std::string(" \t\n\r\"'\\{},a*?[]") + "\x81\x5C\xE0\xA0\x40";
    std::mt19937 random(6);
    for (int round = 0; round < 5000; ++round) {
        Words arguments(random() % 5);
        for (auto& a : arguments) {
            do {
                a.clear();
                for (std::size_t n = random() % 9; n > 0; --n) a += bytes[random() % bytes.size()];
            } while (a.find_first_of("*?[{") != std::string::npos && a.find('\\') != std::string::npos);
        }
        const Words& expected = arguments;
        ASSERT_EQ(quoted(round_trip(arguments)), quoted(expected))
            << quoted(arguments) << " as " << texts_of(arguments);
    }
}

}  // namespace
