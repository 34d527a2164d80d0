// What dezarnx shows on a terminal and nowhere else: the progress display of a run that
// takes more than a second, erased before every report and at the end; the summary line
// that ends the run; the bad lines of Shift-JIS text in UTF-8 in a UTF-8 locale.
// Redirected, standard error holds the reports alone, byte for byte as ever.
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testing_support;

// The display is drawn as "\r", its text and "\033[K", and erased as "\r\033[K".
const std::regex display("\r[^\r\n]*\x1b\\[K");

// dezarnx on a pipe (the FIFO dir/slow) that a writer fills in steps with pauses between,
// standard error on a terminal or not.
RunResult read_slowly(const ScratchDir& dir, const std::vector<std::string>& steps, bool terminal) {
    const std::string fifo = dir / "slow";
    ::unlink(fifo.c_str());
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1400));
            EXPECT_EQ(::write(fd, steps[i].data(), steps[i].size()), static_cast<ssize_t>(steps[i].size()));
        }
        ::close(fd);
    });
    RunOptions options;
    options.cwd = dir.path();
    if (terminal) options.on_terminal = {2};
    RunResult r = run({dezarnx_path, "slow"}, options);
    writer.join();
    return r;
}

// Where the display stands: only at the start of a line, after the end of a report or
// after a display drawn or erased before it.
void expect_only_at_line_starts(const std::string& terminal) {
    for (std::size_t at = terminal.find('\r'); at != std::string::npos; at = terminal.find('\r', at + 1)) {
        EXPECT_TRUE(at == 0 || terminal[at - 1] == '\n' || terminal.compare(0, at, terminal, 0, at) == 0)
            << "at " << at;
        if (at > 0 && terminal[at - 1] != '\n') {
            EXPECT_TRUE(at >= 3 && terminal.substr(at - 3, 3) == "\x1b[K") << "mid-line at " << at;
        }
    }
}

TEST(DezarnxTerminal, TheProgressDisplayAppearsAfterASecondAndGivesWayToReports) {
    const std::string first = "text\nbegin 644 a\n#86)C\n";
    const std::string second = "a bad line\n#86)C\n";
    const std::string third = "`\nend\n";
    const std::string reports = "Decoding from slow ...\n[2] a\n[4] a bad line\nsize 6 bytes\n";
    ScratchDir dir;
    const RunResult shown = read_slowly(dir, {first, second, third}, true);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(read_file(dir / "a"), "abcabc");
    // Drawn while the pipe was waited for, with the input's name and what came of it.
    EXPECT_NE(shown.terminal.find("\rslow  " + std::to_string(first.size()) + " B  "), std::string::npos) << shown.terminal;
    EXPECT_NE(shown.terminal.find("/s\x1b[K"), std::string::npos) << shown.terminal;
    // Erased before the report that came while it stood, and before the summary.
    EXPECT_NE(shown.terminal.find("\r\x1b[K[4] a bad line\n"), std::string::npos) << shown.terminal;
    EXPECT_NE(shown.terminal.find("\r\x1b[K1 file written"), std::string::npos) << shown.terminal;
    expect_only_at_line_starts(shown.terminal);
    // Without the display, the terminal holds the reports and the summary, nothing else.
    EXPECT_EQ(std::regex_replace(shown.terminal, display, ""),
              reports + "1 file written, 0 damaged, 0 identical copies removed, 1 input read.\n");

    ScratchDir piped_dir;
    const RunResult piped = read_slowly(piped_dir, {first, second, third}, false);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, reports);
}

// A run shorter than a second shows no display, only its reports and the summary.
TEST(DezarnxTerminal, AQuickRunEndsWithTheSummaryAlone) {
    ScratchDir dir;
    write_file(dir / "in", "begin 644 a\n#86)C\n`\nend\nbegin 644 a\n#86)C\n`\nend\nbegin 644 b\n#86)C\n");
    RunOptions options;
    options.cwd = dir.path();
    options.on_terminal = {2};
    const RunResult r = run({dezarnx_path, "in"}, options);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.terminal, "Decoding from in ...\n[1] a\nsize 3 bytes\n[5] a -> a.000\nsize 3 bytes\n" +
                              std::string(dezarnx_path) + ": `a.000' and `a' are the same, `a.000' is deleted.\n[9] b\n" +
                              output_deleted + "1 file written, 1 damaged, 1 identical copy removed, 1 input read.\n");
}

// A bad line of Shift-JIS text reaches a UTF-8 terminal in UTF-8; one that is UTF-8
// already, or no text of either, stays as it is; control bytes show as '?' all the same.
// Redirected, or in another locale, the line is its bytes.
TEST(DezarnxTerminal, BadLinesOfShiftJisShowInUtf8) {
    const std::string sjis = "\x95\x5c\x8e\xa6\x1b";  // 表示, then ESC
    const std::string utf8 = "\xe8\xa1\xa8\xe7\xa4\xba";
    const std::string neither = "\xff\xfe";
    const std::string input = "begin 644 a\n" + sjis + "\n#86)C\n" + utf8 + "\n#86)C\n" + neither + "\n`\nend\n";
    ScratchDir dir;
    write_file(dir / "in", input);
    struct Case { const char* locale; bool terminal; std::string first, second, third; };
    const Case cases[] = {
        {"LC_ALL=C.UTF-8", true, utf8 + "?", utf8, neither},
        {"LC_ALL=C", true, sjis.substr(0, 4) + "?", utf8, neither},
        {"LC_ALL=C.UTF-8", false, sjis, utf8, neither},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.cwd = dir.path();
        options.env = {c.locale};
        if (c.terminal) options.on_terminal = {2};
        const RunResult r = run({dezarnx_path, "-n", "in"}, options);
        const std::string err = "Decoding from in ...\n[1] a\n[2] " + c.first + "\n[4] " + c.second + "\n[6] " + c.third +
                                "\nsize 6 bytes\n";
        EXPECT_EQ(r.status, 0);
        if (c.terminal) {
            EXPECT_EQ(r.terminal, err + "1 file checked, 0 damaged, 0 identical copies removed, 1 input read.\n") << c.locale;
        } else {
            EXPECT_EQ(r.err, err);
        }
    }
}

}  // namespace
