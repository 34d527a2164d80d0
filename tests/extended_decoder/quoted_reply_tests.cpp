// dezarnx -m on files quoted in a reply: zarn text and uuencode with every line, header to
// end, behind one quote prefix are decoded, and the reply passes through as it is. A quoted
// line of no file is text; without -m nothing of this is read.
#include "programs.hpp"
#include "quoted_lines.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Every line of text behind the prefix.
std::string quoted(const std::string& prefix, const std::string& text) {
    std::string s;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        s += prefix + text.substr(at, end - at);
        at = end;
    }
    return s;
}

const std::string abc = "abc";
const std::string uu_abc = "begin 644 u.bin\n#86)C\n`\nend\n";

RunResult dezarnx_in(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), dezarnx_path);
    args.push_back("reply");
    RunOptions options;
    options.cwd = dir.path();
    return run(args, options);
}

TEST(QuotedReply, QuotedFilesAreDecodedAndTheReplyPassesThrough) {
    const std::string head = "From: a@example.org\nSubject: Re: files\n\nYou wrote:\n";
    struct Case {
        const char* what;
        std::string body;
        std::string reports;  // after the header's line number
        std::string name, bytes;
        int status = 0;
        std::string decoded = "";  // the body lines of a file not quoted, which do not pass through
    };
    const std::string zarn86 = zarn_text(86, "z.bin", abc), zarn24 = zarn_text(24, "z.bin", "xyz");
    const Case cases[] = {
        {"zarn text behind \"> \"", quoted("> ", zarn86), "[5] z.bin\n[7] ``\nsize 3 bytes\n", "z.bin", abc},
        {"behind \">\"", quoted(">", zarn_text(4649, "z.bin", abc)), "[5] z.bin\n[7] ``\nsize 3 bytes\n", "z.bin", abc},
        {"behind \">> \", with CR LF lost", quoted(">> ", lf_only(zarn24)), "[5] z.bin\n[7] ``\nsize 3 bytes\n", "z.bin", "xyz"},
        {"uuencode behind \"| \"", quoted("| ", uu_abc), "[5] u.bin\nsize 3 bytes\n", "u.bin", abc},
        {"behind \"> > \"", quoted("> > ", uu_abc), "[5] u.bin\nsize 3 bytes\n", "u.bin", abc},
        {"an empty quoted line, its blank cut, is an empty line", "> begin 644 u.bin\n> #86)C\n>\n> `\n> end\n",
         "[5] u.bin\n[7] \nsize 3 bytes\n", "u.bin", abc},
        {"a line without the prefix gives the quoted file up", "> begin 644 u.bin\n> #86)C\nso?\n> #86)C\n> `\n> end\n",
         "[5] u.bin\n" + output_deleted, "", "", 4},
        {"a quoted header alone starts no more than a header of prose", "> begin 644 u.bin\n\nThanks, I got it.\n",
         "[5] u.bin\n" + output_deleted + "no encoded file found.\n", "", ""},
        {"its size line is read behind the prefix", "> begin 644 u.bin\n> #86)C\n> `\n> end\n> size 4\n",
         "[5] u.bin\nsize 3 bytes\n" + std::string(dezarnx_path) + ": `u.bin' should have been 4 bytes long but was 3 bytes.\n",
         "u.bin", abc, 4},
        {"a header not quoted gives the quoted file up", "> begin 644 q.bin\n> #86)C\n" + uu_abc + "> #86)C\n",
         "[5] q.bin\n" + output_deleted + "[7] u.bin\nsize 3 bytes\n", "u.bin", abc, 4, "#86)C\n`\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string reply = head + c.body + "> and a quoted line of no file\n> #86)C\nThanks!\n";
        write_file(dir / "reply", reply);
        const RunResult r = dezarnx_in(dir, {"-m"});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, "Decoding from reply ...\n" + c.reports) << c.what;
        std::string passed = reply;
        if (!c.decoded.empty()) passed.erase(passed.find(c.decoded, passed.find(uu_abc)), c.decoded.size());
        EXPECT_TRUE(r.out == passed) << c.what << ": the reply passes through as it is";
        if (!c.name.empty()) {
            EXPECT_EQ(read_file(dir / c.name), c.bytes) << c.what;
        }
        EXPECT_EQ(list_dir(dir.path()).size(), c.name.empty() ? 1u : 2u) << c.what;
    }
}

// A reply whose text is a base64 part: its decoded lines are read the same way.
TEST(QuotedReply, InADecodedTextPart) {
    ScratchDir dir;
    // "You wrote:", the file behind "> ", "Thanks", in base64.
    write_file(dir / "reply", "MIME-Version: 1.0\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n"
                              "WW91IHdyb3RlOgo+IGJlZ2luIDY0NCBxLmJpbgo+ICM4NilDCj4gYAo+IGVuZAoKVGhhbmtzCg==\n");
    const RunResult r = dezarnx_in(dir, {"-m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Decoding from reply ...\n[5] q.bin\nsize 3 bytes\n");
    EXPECT_EQ(read_file(dir / "q.bin"), abc);
}

// Without -m the quoted lines are text, and a quoted line that starts no file stays text
// with -m too: nothing of it is reported.
TEST(QuotedReply, OnlyMinusMReadsThemAndOnlyWhereAFileStarts) {
    ScratchDir dir;
    const std::string reply = "> text\n" + quoted("> ", uu_abc) + "> #86)C\n>> `\n> end\n";
    write_file(dir / "reply", reply);
    const RunResult plain = dezarnx_in(dir, {});
    EXPECT_EQ(plain.err, "Decoding from reply ...\nno encoded file found.\n");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"reply"});
    write_file(dir / "reply", "> #86)C\n> `\n> end\n> size 3\n");
    const RunResult stray = dezarnx_in(dir, {"-m"});
    EXPECT_EQ(stray.err, "Decoding from reply ...\nno encoded file found.\n");
    EXPECT_EQ(stray.status, 0);
}

// The quote prefix: marks and blanks at the line's start, a mark among them, of a few
// levels at most.
TEST(QuotedReply, ThePrefixIsTheRunOfMarksAndBlanks) {
    struct Case { const char* text; std::size_t length; };
    for (const Case& c : {Case{"> begin", 2}, Case{">begin", 1}, Case{">>> x", 4}, Case{"| x", 2}, Case{" > x", 3},
                          Case{"\t>\tx", 3}, Case{"  x", 0}, Case{"", 0}, Case{"x> y", 0}, Case{">>>>>>>>>>>>>>> x", 16},
                          Case{">>>>>>>>>>>>>>>> x", 0}})
        EXPECT_EQ(dezarnx::QuotedLines::prefix_length(c.text), c.length) << c.text;
}

}  // namespace
