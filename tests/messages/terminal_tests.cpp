// What dezarn shows on a terminal, and what it writes anywhere else for the same input.
#include "decoder_support.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

using namespace decoder_testing;
using namespace testing_support;

RunOptions on_terminal(std::vector<int> descriptors) {
    RunOptions options;
    options.on_terminal = std::move(descriptors);
    return options;
}

// The progress display, and its erasure once a body has been decoded, reach a terminal
// only: a pipe or a log file gets the same messages without them.
TEST(Terminal, TheProgressDisplayIsForATerminalOnly) {
    const std::string broken = header(86, "c") + body_of(86, random_bytes(1500, 3));
    const std::string input = zarn_text(4649, "a", random_bytes(2048, 1)) + zarn_text(86, "b", random_bytes(5000, 2)) +
                              broken + zarn_text(24, "d", "xyz");
    const std::string broken_off = message(dezarn::text_broken_off);
    ScratchDir dir;
    RunResult shown = run_dezarn(dir, input, on_terminal({2}));
    EXPECT_EQ(without_input_share(shown.terminal), "\033[80D 1024\033[80D 2048" + erase + bytes_line(2048) + progress(5000) +
                                                       erase + bytes_line(5000) + progress(1500) + erase + broken_off + erase +
                                                       bytes_line(3));
    // The input is a file, of a size known: each count says how far it has been read.
    const std::string size = std::to_string(input.size());
    int last = 0, counts = 0;
    for (std::size_t at = 0; (at = shown.terminal.find("% of " + size + ")", at)) != std::string::npos; ++at, ++counts) {
        const std::size_t open = shown.terminal.rfind('(', at);
        const int percent = std::stoi(shown.terminal.substr(open + 1, at - open - 1));
        EXPECT_TRUE(percent >= last && percent <= 100) << shown.terminal;
        last = percent;
    }
    EXPECT_EQ(counts, 7);
    const std::string messages = bytes_line(2048) + bytes_line(5000) + broken_off + bytes_line(3);
    RunResult piped = run_dezarn(dir, input);
    EXPECT_EQ(piped.err, messages);
    RunOptions to_file;
    to_file.stderr_path = dir / "log";
    RunResult logged = run_dezarn(dir, input, to_file);
    EXPECT_EQ(read_file(dir / "log"), messages);
    for (const RunResult& each : {shown, piped, logged}) EXPECT_EQ(each.out, "a\nb\nc\nd\n");
}

// A control byte of a header name would act on the user's terminal: there it shows as
// '?', in the name line and in a message. Redirected, the name is its bytes, and the
// file made has its exact name.
TEST(Terminal, ControlBytesOfNamesShowAsQuestionMarks) {
    const std::vector<std::string> names = {"\x1B[31mred", "bell\x07", "del\x7F", "tab\tcr\rx", "\x83\x5C\x1F"};
    const std::vector<std::string> shown = {"?[31mred", "bell?", "del?", "tab?cr?x", "\x83\x5C?"};
    const std::string missing = "no\x1B" "dir/x", missing_shown = "no?dir/x";
    std::string input = zarn_text(86, missing, "abc");
    for (const std::string& name : names) input += zarn_text(86, name, "abc");
    const char* why = std::strerror(ENOENT);
    std::string expected = missing_shown + "\n" + message(dezarn::cannot_write_because, missing_shown.c_str(), why);
    std::string piped = missing + "\n", piped_err = message(dezarn::cannot_write_because, missing.c_str(), why);
    for (std::size_t i = 0; i < names.size(); ++i) {
        expected += shown[i] + "\n" + erase + bytes_line(3);
        piped += names[i] + "\n";
        piped_err += bytes_line(3);
    }
    {
        ScratchDir dir;
        RunResult r = run_dezarn(dir, input, on_terminal({1, 2}));
        EXPECT_EQ(r.terminal, expected);
        EXPECT_EQ(r.out + r.err, "");
        std::vector<std::string> made = names;
        std::sort(made.begin(), made.end());
        EXPECT_EQ(list_dir(dir / "work"), made);
    }
    ScratchDir dir;
    RunResult r = run_dezarn(dir, input);
    EXPECT_EQ(r.out, piped);
    EXPECT_EQ(r.err, piped_err);
    // The input's name, in the message that it cannot be opened.
    RunResult unopened = run({dezarn_path, dir / "clear\x1B[2J"}, on_terminal({2}));
    EXPECT_EQ(unopened.terminal, message(dezarn::cannot_open, (dir / "clear?[2J").c_str(), std::strerror(ENOENT)));
}

// The two bytes of a bad line that are no cell: a control byte never reaches a message,
// on a terminal or not; a Shift-JIS character shows in UTF-8 on a terminal whose locale
// is UTF-8, and keeps its bytes anywhere else.
TEST(Terminal, ABadPairIsShownSoThatTheUserCanReadIt) {
    const std::string input = zarn_text(86, "a", "abc") + header(86, "b") + kanji(1) + kana(1) + "\r\n" + trailer(1) +
                              header(4649, "c") + kanji(1) + "\r\n" + trailer(1);
    const std::string utf8_message = "dezarn: 読めない字があります(＄)\n" + erase + "dezarn: zarn textが途切れています\n"
                                     "dezarn: 読めない字があります(?" "?)\n" + erase + "dezarn: zarn textが途切れています\n";
    ScratchDir dir;
    RunOptions utf8 = on_terminal({2});
    utf8.env = {"LC_ALL=C.UTF-8"};
    RunResult shown = run_dezarn(dir, input, utf8);
    EXPECT_EQ(shown.terminal, erase + " 3 bytes.\n" + utf8_message);
    RunOptions redirected;
    redirected.env = {"LC_ALL=C.UTF-8"};
    RunResult logged = run_dezarn(dir, input, redirected);
    EXPECT_EQ(logged.err, " 3 bytes.\ndezarn: 読めない字があります(" + kana(1) + ")\ndezarn: zarn textが途切れています\n"
                          "dezarn: 読めない字があります(?" "?)\ndezarn: zarn textが途切れています\n");
    RunResult c_locale = run_dezarn(dir, input, on_terminal({2}));
    EXPECT_EQ(c_locale.terminal, erase + bytes_line(3) + message(dezarn::unreadable_char, kana(1).c_str()) + erase +
                                     message(dezarn::text_broken_off) + message(dezarn::unreadable_char, "??") + erase +
                                     message(dezarn::text_broken_off));
}

}  // namespace
