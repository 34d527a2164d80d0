// The texts of what a run shows on a terminal: the progress display's line, fitted to
// the terminal's width, and the summary that ends the run.
#include "run_progress.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dezarnx;

TEST(RunProgress, AmountsInTheLargestUnitThatKeepsThemAtOneOrMore) {
    struct Case { std::int64_t bytes; const char* text; };
    // The unit steps up at exactly 1024, and TiB is the last one, so 2048 TiB stays in TiB. The
    // fraction is rounded to one digit: 307200 / 1048576 is 0.293, hence 10.3 MiB.
    for (const Case& c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KiB"}, Case{1536, "1.5 KiB"},
                          Case{10 * 1048576 + 307200, "10.3 MiB"}, Case{3LL << 30, "3.0 GiB"}, Case{5LL << 40, "5.0 TiB"},
                          Case{2048LL << 40, "2048.0 TiB"}})
        EXPECT_EQ(amount_of_bytes(c.bytes), c.text) << c.bytes;
}

// The figures always stand whole; the name gives way from its front, never splitting a
// character, and the line keeps its last column free.
TEST(RunProgress, TheLineFitsTheTerminal) {
    struct Case {
        const char* what;
        std::string name;
        // A size of -1 means unknown: the line then drops the percentage.
        std::int64_t read, size;
        std::size_t columns;
        bool utf8;
        std::string line;
    };
    // Each character takes three bytes in UTF-8, so substr(3) below leaves just the second.
    const std::string kanji = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters, four columns
    // The figures and the two blanks before them take 23 columns. At 38 columns 37 are usable,
    // which leaves 14 for the name: three dots and its last 11 characters. In the last case 6 are
    // left, but three bytes after the dots would begin inside a character, so only two are kept.
    const Case cases[] = {
        {"size known", "mail.txt", 512, 2048, 80, false, "mail.txt  25%  512 B  1.0 KiB/s"},
        {"size unknown", "(stdin)", 3 << 20, -1, 80, false, "(stdin)  3.0 MiB  1.0 KiB/s"},
        {"an empty file is read whole", "e", 0, 0, 80, false, "e  100%  0 B  1.0 KiB/s"},
        {"a file that grew", "g", 300, 200, 80, false, "g  100%  300 B  1.0 KiB/s"},
        {"the name cut from its front", "a/very/long/name", 512, 2048, 38, false, "...y/long/name  25%  512 B  1.0 KiB/s"},
        {"no room for a name", "name", 512, 2048, 27, false, "25%  512 B  1.0 KiB/s"},
        {"not even for the figures", "name", 512, 2048, 10, false, "25%  512 "},
        {"wide characters in UTF-8", "dir/" + kanji, 512, 2048, 30, true, "..." + kanji.substr(3) + "  25%  512 B  1.0 KiB/s"},
        {"Shift-JIS: a column a byte", "\x93\xfa\x96{", 512, 2048, 33, false, "\x93\xfa\x96{  25%  512 B  1.0 KiB/s"},
        {"Shift-JIS never split", "xyz\x93\xfa\x96{", 512, 2048, 30, false, "...\x96{  25%  512 B  1.0 KiB/s"},
    };
    for (const Case& c : cases) {
        const std::string line = progress_text(c.name, c.read, c.size, 1024, c.columns, c.utf8);
        EXPECT_EQ(line, c.line) << c.what;
        // Bytes equal columns except in UTF-8, where the one kanji kept has a byte more than its
        // columns; the allowance covers that.
        EXPECT_LT(line.size(), c.columns + (c.utf8 ? 2 : 0)) << c.what;
    }
}

TEST(RunProgress, TheSummaryCountsWhatTheRunDid) {
    RunTally tally;
    // Zero takes the plural, and a fresh tally must start with zero counts.
    EXPECT_EQ(summary_line(tally, 0, false), "0 files written, 0 damaged, 0 identical copies removed, 0 inputs read.\n");
    tally.files_completed = 4;
    tally.copies_removed = 1;
    tally.inputs_read = 1;
    // Removed copies come off the completed files, 4 - 1 = 3; damaged ones do not.
    EXPECT_EQ(summary_line(tally, 2, false), "3 files written, 2 damaged, 1 identical copy removed, 1 input read.\n");
    tally.files_completed = 1;
    tally.copies_removed = 0;
    tally.inputs_read = 2;
    // The last argument turns "written" into "checked".
    EXPECT_EQ(summary_line(tally, 0, true), "1 file checked, 0 damaged, 0 identical copies removed, 2 inputs read.\n");
}

}  // namespace
