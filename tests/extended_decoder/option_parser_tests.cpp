// The option scanner over argument vectors: letters, arguments, where the operands begin,
// and the diagnostics written straight to file descriptor 2.
#include "option_parser.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace dezarnx;

// What file descriptor 2 receives while it lives.
class Fd2Capture {
public:
    // The copy of descriptor 2 must exist before dup2 replaces it; the initializers run before the
    // body, so the destructor has something to restore.
    Fd2Capture() : file_(std::tmpfile()), saved_(::dup(2)) { ::dup2(::fileno(file_), 2); }
    ~Fd2Capture() {
        ::dup2(saved_, 2);
        ::close(saved_);
        // Closed last: by now descriptor 2 is back on its old target and no longer refers to this
        // file.
        std::fclose(file_);
    }
    std::string text() {
        std::string s;
        // Descriptor 2 shares its file offset with file_, so after the writes it stands at the end
        // and reading has to go back to the start.
        std::rewind(file_);
        // An int keeps the byte FF apart from EOF.
        for (int c; (c = std::fgetc(file_)) != EOF;) s += static_cast<char>(c);
        return s;
    }

private:
    std::FILE* file_;
    int saved_;
};

struct Step {
    int letter;
    // A letter that takes no argument clears it, while -1 and an illegal letter leave it: after
    // "-Oa", 'k' expects null but 'z' still expects "a".
    const char* argument;  // option_argument after the call
    // Stays on the element until its last letter is read: "-kOdir" gives 1 for 'k', then 2 for
    // 'O'. A separate argument is passed over too, so "-O dir" gives 3.
    int index;             // option_index after the call
};

struct Case {
    std::vector<std::string> args;
    std::vector<Step> steps;  // the last one returns -1
    std::string diagnostics;
};

TEST(GetOption, ArgumentVectors) {
    const char* none = nullptr;
    const std::vector<Case> cases = {
        {{"x"}, {{-1, none, 1}}, ""},
        {{"x", "-"}, {{-1, none, 1}}, ""},
        {{"x", "-k", "--", "-n"}, {{'k', none, 2}, {-1, none, 3}}, ""},
        {{"x", "--", "-k"}, {{-1, none, 2}}, ""},
        {{"x", "file", "-k"}, {{-1, none, 1}}, ""},
        {{"x", "-k", "-", "f"}, {{'k', none, 2}, {-1, none, 2}}, ""},
        {{"x", "-kn", "f"}, {{'k', none, 1}, {'n', none, 2}, {-1, none, 2}}, ""},
        {{"x", "-kOdir"}, {{'k', none, 1}, {'O', "dir", 2}, {-1, "dir", 2}}, ""},
        {{"x", "-Odir", "f"}, {{'O', "dir", 2}, {-1, "dir", 2}}, ""},
        {{"x", "-O", "dir", "f"}, {{'O', "dir", 3}, {-1, "dir", 3}}, ""},
        {{"x", "-p", "-k"}, {{'p', "-k", 3}, {-1, "-k", 3}}, ""},
        {{"x", "-O", "--", "f"}, {{'O', "--", 3}, {-1, "--", 3}}, ""},
        {{"x", "-Oa", "-k"}, {{'O', "a", 2}, {'k', none, 3}, {-1, none, 3}}, ""},
        {{"x", "-/UV"}, {{'/', none, 1}, {'U', none, 1}, {'V', none, 2}, {-1, none, 2}}, ""},
        {{"x", "-O"}, {{'?', none, 2}, {-1, none, 2}}, "x: option requires an argument -- O\n"},
        {{"x", "-kp"}, {{'k', none, 1}, {'?', none, 2}, {-1, none, 2}}, "x: option requires an argument -- p\n"},
        {{"x", "-kx", "f"}, {{'k', none, 1}, {'?', none, 2}, {-1, none, 2}}, "x: illegal option -- x\n"},
        {{"x", "-xk"}, {{'?', none, 1}, {'k', none, 2}, {-1, none, 2}}, "x: illegal option -- x\n"},
        {{"x", "-Oa", "-z"}, {{'O', "a", 2}, {'?', "a", 3}, {-1, "a", 3}}, "x: illegal option -- z\n"},
        {{"x", "-:"}, {{'?', none, 2}, {-1, none, 2}}, "x: illegal option -- :\n"},
        {{"x", "-\x82\xA0"}, {{'?', none, 1}, {'?', none, 2}, {-1, none, 2}},
         "x: illegal option -- \x82\nx: illegal option -- \xA0\n"},
        {{"", "-z"}, {{'?', none, 2}, {-1, none, 2}}, ": illegal option -- z\n"},
        {{"/usr/bin/dezarnx", "-O"}, {{'?', none, 2}, {-1, none, 2}},
         "/usr/bin/dezarnx: option requires an argument -- O\n"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Carries the position from call to call, so each vector needs a fresh one.
        OptionScan scan;
        std::string trace = c.args.size() > 1 ? c.args[1] : c.args[0];
        Fd2Capture err;
        for (const Step& s : c.steps) {
            // 'O' and 'p' take an argument, the other letters none; the colon only marks this, so
            // "-:" is itself illegal. The count leaves out the closing null.
            int letter = get_option(scan, static_cast<int>(c.args.size()), argv.data(), "/O:UVknp:");
            EXPECT_EQ(letter, s.letter) << trace;
            EXPECT_EQ(scan.option_index, s.index) << trace;
            if (s.argument == nullptr) {
                EXPECT_EQ(scan.option_argument, nullptr) << trace;
            } else {
                ASSERT_NE(scan.option_argument, nullptr) << trace;
                EXPECT_STREQ(scan.option_argument, s.argument) << trace;
            }
        }
        EXPECT_EQ(scan.option_position, 1) << trace;
        // Read once after the last step, so it holds the messages of the whole scan in order, as
        // in the case with two illegal bytes.
        EXPECT_EQ(err.text(), c.diagnostics) << trace;
    }
}

// The argument of -O points into the vector itself.
TEST(GetOption, ArgumentIsNoCopy) {
    char prog[] = "x", opt[] = "-Odir", arg[] = "-p", val[] = "7";
    char* argv[] = {prog, opt, arg, val, nullptr};
    OptionScan scan;
    EXPECT_EQ(get_option(scan, 4, argv, "/O:UVknp:"), 'O');
    // Compares addresses, not text: opt + 2 is the 'd' after "-O".
    EXPECT_EQ(scan.option_argument, opt + 2);
    EXPECT_EQ(get_option(scan, 4, argv, "/O:UVknp:"), 'p');
    EXPECT_EQ(scan.option_argument, val);
}

}  // namespace
