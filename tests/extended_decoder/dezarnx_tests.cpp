// dezarnx as a user runs it: encoded files found in mails, the text around them passed
// through byte for byte, part markers, sizes and bad lines reported by line number.
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <random>
#include <sys/stat.h>

namespace {

using namespace testing_support;

const std::string me = dezarnx_path;  // program_name in the messages

RunResult dezarnx(const ScratchDir& dir, std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), dezarnx_path);
    options.cwd = dir.path();
    return run(args, options);
}

// The zarn text enzarn writes for the bytes under the name.
std::string zarn(const char* type, const std::string& name, const std::string& bytes) {
    ScratchDir src;
    write_file(src / name, bytes);
    RunOptions options;
    options.cwd = src.path();
    RunResult r = run({enzarn_path, type, name}, options);
    EXPECT_EQ(r.status, 0);
    return r.out;
}

// uuencode made here, line by line, each line ended by LF.
std::string uu_text_line(const std::string& bytes) { return uu_line(bytes) + "\n"; }
std::string uu_file(const std::string& name, const std::string& bytes) {
    return "begin 644 " + name + "\n" + uu_body(bytes) + "`\nend\n";
}

TEST(Dezarnx, MailWithTwoEncodedFiles) {
    ScratchDir dir;
    const std::string a = random_bytes(1000, 1), b = "abc";
    const std::string za = zarn("-86~", "a.bin", a), zb = zarn("-24~", "b.txt", b);
    const std::string head = "From: someone@example.org\r\nSubject: two files\r\n\r\nHere they are:\r\n";
    const std::string middle = "and the second one\n", tail = "-- \r\nsignature\r\n";
    write_file(dir / "mail", head + za + middle + zb + tail);
    RunResult r = dezarnx(dir, {"mail"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "a.bin"), a);
    EXPECT_EQ(read_file(dir / "b.txt"), b);
    EXPECT_EQ(r.out, head + without_body(za) + middle + without_body(zb) + tail);
    // a.bin: header at line 5, 38 body lines, the end-of-body line at 44; b.txt at 49.
    EXPECT_EQ(r.err, "Decoding from mail ...\n"
                     "[5] a.bin\n[44] ``\nsize 1000 bytes\n"
                     "[49] b.txt\n[51] ``\nsize 3 bytes\n");
}

TEST(Dezarnx, EveryTypeAndSizeDecodes) {
    ScratchDir dir;
    const std::size_t sizes[] = {0, 1, 2, 3, 18, 19, 26, 27, 28, 100, 5000};
    std::string mail;
    unsigned file = 0;
    for (const char* type : {"-4649", "-86~", "-24~"}) {
        for (std::size_t size : sizes) {
            mail += "text\n" + zarn(type, std::to_string(file), random_bytes(size, file));
            ++file;
        }
    }
    write_file(dir / "mail", mail);
    RunResult r = dezarnx(dir, {"mail"});
    EXPECT_EQ(r.status, 0);
    for (unsigned f = 0; f < file; ++f)
        EXPECT_TRUE(read_file(dir / std::to_string(f)) == random_bytes(sizes[f % std::size(sizes)], f)) << f;
    EXPECT_EQ(r.err.find("should have been"), std::string::npos);
}

// Lines of every length around the piece limit and the input's block, with lone CRs,
// NUL bytes, words the scanner looks for, and no line end at the very end.
std::string awkward_text(unsigned seed, std::size_t size) {
    std::mt19937 gen(seed);
    const char* words[] = {"begin here", "begin 644", "begin 86~ ", "size 12", "end", "BEGIN", "END", "``"};
    const std::size_t lengths[] = {0, 1, 253, 254, 255, 256, 257, 510, 1024};
    std::string s;
    while (s.size() < size) {
        if (gen() % 8 == 0) {
            s += words[gen() % std::size(words)];
        } else {
            std::size_t n = gen() % 4 == 0 ? lengths[gen() % std::size(lengths)] : gen() % 100;
            for (std::size_t i = 0; i < n; ++i) {
                unsigned c = static_cast<unsigned>(gen() % 40);
                s += c == 0 ? '\0' : c == 1 ? '\r' : c == 2 ? '\x82' : static_cast<char>(' ' + gen() % 95);
            }
        }
        s += gen() % 3 == 0 ? "\r\n" : "\n";
    }
    return s + "the last line has no line end";
}

TEST(Dezarnx, TextWithoutEncodedFilesPassesThroughUnchanged) {
    ScratchDir dir;
    const std::string text = awkward_text(5, 200000);
    write_file(dir / "text", text);
    RunResult r = dezarnx(dir, {"text"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Decoding from text ...\nno encoded file found.\n");
    EXPECT_TRUE(r.out == text) << "the pass-through differs";
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"text"});
}

std::string numbered(const char* prefix, std::size_t i) {
    std::string name = prefix;
    return name += std::to_string(i);
}

std::string python3() {
    struct stat st;
    return ::stat("/usr/bin/python3", &st) == 0 ? "/usr/bin/python3" : "";
}

// uuencode written by programs we did not write: GNU uuencode, and Python's binascii with
// spaces and with grave accents for zero, several files in one input.
TEST(Dezarnx, UuencodeFromOtherPrograms) {
    ScratchDir dir;
    struct stat st;
    if (::stat("/usr/bin/uuencode", &st) != 0 || python3().empty()) GTEST_SKIP() << "needs GNU uuencode and python3";
    const std::vector<std::size_t> sizes = {0, 1, 2, 3, 44, 45, 46, 1000, 70000};
    std::string input, expected_err = "Decoding from input ...\n";
    int line = 1;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::string name = numbered("g", i);
        write_file(dir / ("src-" + name), random_bytes(sizes[i], static_cast<unsigned>(i)));
        RunResult u = run({"/usr/bin/uuencode", dir / ("src-" + name), name});
        ASSERT_EQ(u.status, 0);
        input += "some text\n" + u.out;
        expected_err += numbered("[", static_cast<std::size_t>(line + 1)) + "] " + name + "\n";
        expected_err += numbered("size ", sizes[i]) + (sizes[i] > 1 ? " bytes\n" : " byte\n");
        line += 1 + static_cast<int>(std::count(u.out.begin(), u.out.end(), '\n'));
    }
    write_file(dir / "uu.py",
               "import binascii, sys\n"
               "for i, size in enumerate([0, 1, 45, 46, 9999]):\n"
               "    data = bytes((i * 7 + k * 13) % 256 for k in range(size))\n"
               "    tick = i % 2 == 1\n"
               "    out = b'begin 600 p%d\\n' % i\n"
               "    for k in range(0, size, 45):\n"
               "        out += binascii.b2a_uu(data[k:k + 45], backtick=tick)\n"
               "    out += (b'`' if tick else b' ') + b'\\nend\\n'\n"
               "    sys.stdout.buffer.write(out)\n");
    RunResult p = run({python3(), dir / "uu.py"});
    ASSERT_EQ(p.status, 0);
    write_file(dir / "input", input + p.out);
    RunResult r = dezarnx(dir, {"input"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, expected_err.size()), expected_err);
    EXPECT_EQ(r.err.find("should have been"), std::string::npos);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_TRUE(read_file(dir / (numbered("g", i))) == random_bytes(sizes[i], static_cast<unsigned>(i))) << i;
    std::size_t i = 0;
    for (std::size_t size : {0u, 1u, 45u, 46u, 9999u}) {
        std::string data;
        for (std::size_t k = 0; k < size; ++k) data += static_cast<char>((i * 7 + k * 13) % 256);
        EXPECT_TRUE(read_file(dir / (numbered("p", i))) == data) << i;
        ++i;
    }
}

TEST(Dezarnx, SizeLines) {
    struct Case { std::size_t bytes; std::string size_lines, message; };
    const std::string should = me + ": `f' should have been ";
    const std::vector<Case> cases = {
        {3, "size 3\n", ""},
        {1, "size 2\n", should + "2 bytes long but was 1 byte.\n"},
        {0, "size 1\n", should + "1 byte long but was 0 byte.\n"},
        {2, "size 1\r\n", should + "1 byte long but was 2 bytes.\n"},
        {2, "size\t 5 and more\n", should + "5 bytes long but was 2 bytes.\n"},
        {2, "size -1\n", should + "-1 byte long but was 2 bytes.\n"},
        {2, "size 4294967298\n", should + "4294967298 bytes long but was 2 bytes.\n"},
        {2, "size x\nsizes\nsize 3\n", should + "3 bytes long but was 2 bytes.\n"},
        {2, "size 3\nsize 4\n", should + "3 bytes long but was 2 bytes.\n"},
        {2, "text\nsize 3\n", should + "3 bytes long but was 2 bytes.\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir / "in", "size 7\n" + uu_file("f", std::string(c.bytes, 'x')) + c.size_lines);
        RunResult r = dezarnx(dir, {"in"});
        std::string size_line = numbered("size ", c.bytes) + (c.bytes > 1 ? " bytes\n" : " byte\n");
        EXPECT_EQ(r.err, "Decoding from in ...\n[2] f\n" + size_line + c.message) << c.size_lines;
    }
}

TEST(Dezarnx, SecondHeaderBeforeEnd) {
    const std::string input = "begin 644 a\n" + uu_text_line("abc") + uu_file("b", "def");
    struct Case { std::vector<std::string> options; std::string between; bool a_kept, b_written; };
    for (const Case& c : {
             Case{{}, output_deleted, false, true},
             Case{{"-k"}, output_kept, true, true},
             Case{{"-n"}, "", false, false},
         }) {
        ScratchDir dir;
        write_file(dir / "in", input);
        std::vector<std::string> args = c.options;
        args.push_back("in");
        RunResult r = dezarnx(dir, args);
        EXPECT_EQ(r.status, 4);  // a file with a byte given up is damaged, with -n too
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] a\n" + c.between + "[3] b\nsize 3 bytes\n");
        EXPECT_EQ(file_exists(dir / "a"), c.a_kept);
        if (c.a_kept) {
            EXPECT_EQ(read_file(dir / "a"), "abc");
        }
        EXPECT_EQ(file_exists(dir / "b"), c.b_written);
    }
}

TEST(Dezarnx, PartMarkers) {
    struct Case { const char* name; std::string input, file, err; };
    const std::vector<Case> cases = {
        {"two sections",
         "begin 644 s\n" + uu_text_line("abc") + "END part 1\nFrom: someone\nno body line\n\n" + "BEGIN part 2\n" +
             uu_text_line("def") + "`\nend\n",
         "abcdef", "[1] s\n[3] END part 1\n[7] BEGIN part 2\nsize 6 bytes\n"},
        {"a section sent again",
         "begin 644 r\nBEGIN 1\n" + uu_text_line("abc") + uu_text_line("de") + "BEGIN 1\n" + uu_text_line("abc") +
             uu_text_line("def") + "END 1\nchatter\nBEGIN 2\n" + uu_text_line("gh") + "`\nend\n",
         "abcdefgh", "[1] r\n[2] BEGIN 1\n[5] BEGIN 1\n[8] END 1\n[10] BEGIN 2\nsize 8 bytes\n"},
        // The second sending is shorter: the bytes beyond it stay until overwritten.
        {"a shorter section sent again",
         "begin 644 t\nBEGIN\n" + uu_text_line("abcdefgh") + "BEGIN\n" + uu_text_line("abc") + "END\nBEGIN\n" +
             uu_text_line("xy") + "`\nend\n",
         "abcxyfgh", "[1] t\n[2] BEGIN\n[4] BEGIN\n[6] END\n[7] BEGIN\nsize 5 bytes\n"},
        // A body line that happens to begin with END is a marker.
        {"uuencode line beginning with END", "begin 644 u\nBEGIN\n" + uu_text_line("abc") + "END0`Ea\n" + uu_text_line("def") +
             "BEGIN\n" + uu_text_line("ghi") + "`\nend\n",
         "abcghi", "[1] u\n[2] BEGIN\n[4] END0`Ea\n[6] BEGIN\nsize 6 bytes\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir / "in", c.input);
        RunResult r = dezarnx(dir, {"in"});
        EXPECT_EQ(r.err, "Decoding from in ...\n" + c.err) << c.name;
        EXPECT_EQ(read_file(dir / c.input.substr(10, 1)), c.file) << c.name;
    }
}

// Only an exact "end" with its line end closes the file; else the file is abandoned
// when all input is done.
TEST(Dezarnx, EndLineVariants) {
    struct Case { std::string end, bad; };
    for (const Case& c : {Case{"end \n", "end "}, Case{"End\n", "End"}, Case{"end", "end"}, Case{"END\n", ""}}) {
        ScratchDir dir;
        write_file(dir / "in", "begin 644 f\n" + uu_text_line("abc") + c.end);
        RunResult r = dezarnx(dir, {"in"});
        EXPECT_EQ(r.status, 4);
        std::string report = c.bad.empty() ? "[3] END\n" : "[3] " + c.bad + "\n";
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] f\n" + report + output_deleted) << c.end;
        EXPECT_FALSE(file_exists(dir / "f"));
    }
}

TEST(Dezarnx, FileGoesOnInTheNextInput) {
    ScratchDir dir;
    write_file(dir / "one", "begin 644 c\n" + uu_text_line("abc"));
    write_file(dir / "two", "text\n" + uu_text_line("def") + "`\nend\nsize 6\n");
    RunResult r = dezarnx(dir, {"one", "two"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Decoding from one ...\n[1] c\nDecoding from two ...\n[1] text\nsize 6 bytes\n");
    EXPECT_EQ(read_file(dir / "c"), "abcdef");
}

// A run of bad lines is shown by its first line and, when it ends, by its last, with the
// number of the line before the one that ends it.
TEST(Dezarnx, BadRuns) {
    const std::string good = zarn("-86~", "x", "abc");
    const std::string header = good.substr(0, good.find("\r\n") + 2);
    const std::string body = good.substr(header.size(), good.find("\r\n``") + 2 - header.size());
    const std::string trailer = "``\r\nend\r\n";
    const std::string long_line = std::string(300, 'z') + "\r\n";
    struct Case { const char* name; std::string lines, err; };
    for (const Case& c : {
             Case{"three bad lines", "bad1\r\nbad2\r\nbad3\r\n" + body, "[2] bad1\n[4] bad3\n[6] ``\n"},
             Case{"an empty line before the good one", "bad1\r\nbad2\r\nbad3\r\n\r\n" + body, "[2] bad1\n[5] bad3\n[7] ``\n"},
             Case{"a long line in the run", "bad1\r\n" + long_line + body, "[2] bad1\n[3] " + std::string(255, 'z') + "\n[5] ``\n"},
             Case{"ended by end", "bad1\r\nbad2\r\n", "[2] bad1\n[4] ``\n"},
             Case{"one bad line", "bad1\r\n" + body, "[2] bad1\n[4] ``\n"},
         }) {
        ScratchDir dir;
        write_file(dir / "in", header + c.lines + trailer);
        RunResult r = dezarnx(dir, {"in"});
        EXPECT_EQ(r.err.substr(0, r.err.find("size")), "Decoding from in ...\n[1] x\n" + c.err) << c.name;
    }
}

// A line of more than 255 bytes, leading CRs and line end included, is never a body
// line or an end line; its pieces pass through unchanged.
TEST(Dezarnx, LinesLongerThanAPiece) {
    const std::string bytes = random_bytes(93, 9);  // one line of 248 bytes in 86~
    const std::string z = zarn("-86~", "w", bytes);
    std::string cells = without_body(z) == z ? "" : z.substr(z.find("\r\n") + 2, z.find("\r\n``") - z.find("\r\n") - 2);
    std::erase(cells, '\r');
    std::erase(cells, '\n');
    ASSERT_EQ(cells.size(), 248u);
    struct Case { const char* name; std::string line; bool decoded; };
    for (const Case& c : {
             Case{"255 bytes with 5 CRs in front", std::string(5, '\r') + cells + "\r\n", true},
             Case{"255 bytes with CRs behind", cells + "\r\r\r\r\r\r\n", true},
             Case{"256 bytes", std::string(6, '\r') + cells + "\r\n", false},
             Case{"256 bytes with LF alone", std::string(7, '\r') + cells + "\n", false},
         }) {
        ScratchDir dir;
        // 251 CRs before end make a line of 255 bytes: it closes the file.
        const std::string input = "begin 86~ w\n" + c.line + "``\n" + std::string(251, '\r') + "end\n";
        write_file(dir / "in", input);
        RunResult r = dezarnx(dir, {"in"});
        EXPECT_EQ(r.status, 0);
        std::string expected = "Decoding from in ...\n[1] w\n";
        if (!c.decoded) expected += "[2] " + cells + "\n";
        expected += c.decoded ? "[3] ``\nsize 93 bytes\n" : "[3] ``\nsize 0 byte\n";
        EXPECT_EQ(r.err, expected) << c.name;
        EXPECT_EQ(r.out, c.decoded ? "begin 86~ w\n``\n" + std::string(251, '\r') + "end\n" : input) << c.name;
        EXPECT_EQ(read_file(dir / "w"), c.decoded ? bytes : "") << c.name;
    }
    // 252 CRs before end make a line of 256 bytes: the file stays open.
    ScratchDir dir;
    write_file(dir / "in", "begin 644 v\n" + uu_text_line("abc") + std::string(252, '\r') + "end\n");
    RunResult r = dezarnx(dir, {"in"});
    EXPECT_EQ(r.err, "Decoding from in ...\n[1] v\n[3] end\nno `end' line, output file is deleted.\n");
}

TEST(Dezarnx, UuencodeTrailingMarksEndToEnd) {
    ScratchDir dir;
    // abc: byte sum 38 ('F'), character sum 26 (':').
    write_file(dir / "in", "begin 644 checked\n#86)CF\n#86)C:\n#86)C\n``\nend\n"
                           "begin 644 plain\n#86)C\n#86)CF\n`\nend\n"
                           "begin 644 lettered\n#86)Ca\n#86)Cb\n`\nend\n");
    RunResult r = dezarnx(dir, {"in"});
    EXPECT_EQ(r.err, "Decoding from in ...\n[1] checked\n[4] #86)C\nsize 6 bytes\n"
                     "[7] plain\n[9] #86)CF\nsize 3 bytes\n"
                     "[12] lettered\n[15] `\nsize 6 bytes\n");
    EXPECT_EQ(read_file(dir / "checked"), "abcabc");
    EXPECT_EQ(read_file(dir / "plain"), "abc");
    EXPECT_EQ(read_file(dir / "lettered"), "abcabc");
}

TEST(Dezarnx, CheckOnlyWritesNothing) {
    ScratchDir dir;
    write_file(dir / "in", uu_file("a", "abc") + "size 4\n" + "begin 644 b\n" + uu_text_line("x"));
    RunResult r = dezarnx(dir, {"-n", "in"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "Decoding from in ...\n[1] a\nsize 3 bytes\n" + me +
                         ": `a' should have been 4 bytes long but was 3 bytes.\n[6] b\n");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"});
}

}  // namespace

namespace {

// At its end line a file is compared with the earlier files of its name.
TEST(Dezarnx, SecondCopyOfAFileIsRemoved) {
    ScratchDir dir;
    write_file(dir / "in", uu_file("a.txt", "abc") + uu_file("a.txt", "abd") + uu_file("a.txt", "abc"));
    RunResult r = dezarnx(dir, {"in"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Decoding from in ...\n[1] a.txt\nsize 3 bytes\n[5] a.txt -> a.000\nsize 3 bytes\n"
                     "[9] a.txt -> a.001\nsize 3 bytes\n" + me + ": `a.001' and `a.txt' are the same, `a.001' is deleted.\n");
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"a.000", "a.txt", "in"}));
    EXPECT_EQ(read_file(dir / "a.000"), "abd");
}

// Lines are looked at where they stand in the input: a report shows a line as far as its
// first NUL byte, and a size line without a number takes none from the line after it.
TEST(Dezarnx, LinesEndWhereTheyEnd) {
    ScratchDir dir;
    const std::string nul(1, '\0');
    write_file(dir / "in", "begin 644 f\nab" + nul + "cd\nx\ne" + nul + "f\n" + uu_text_line("abc") + "`\nend\nsize\n4\nsize 3\n");
    RunResult r = dezarnx(dir, {"in"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Decoding from in ...\n[1] f\n[2] ab\n[4] e\nsize 3 bytes\n");
    EXPECT_EQ(read_file(dir / "f"), "abc");
}

// Files larger than the blocks dezarnx reads (128 KiB) and writes (64 KiB) in: every byte
// reaches the file through a repositioning, an abandoned file kept with -k, a file that
// goes on in the next input, and the duplicate check at the end line. (The sizes leave
// no body line that begins with END or BEGIN.)
TEST(Dezarnx, FilesLargerThanABlock) {
    const std::string a = random_bytes(200000, 21), b = random_bytes(150001, 22), c = random_bytes(30000, 23);
    {
        // A section sent again after more than a block of it was written.
        ScratchDir dir;
        write_file(dir / "in", "begin 644 r\nBEGIN\n" + uu_body(a.substr(0, 100000)) + "BEGIN\n" + uu_body(a) +
                                   "END\nchatter\nBEGIN\n" + uu_body(b) + "`\nend\n");
        RunResult r = dezarnx(dir, {"in"});
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] r\n[2] BEGIN\n[2226] BEGIN\n[6672] END\n[6674] BEGIN\n"
                         "size 350001 bytes\n");
        EXPECT_TRUE(read_file(dir / "r") == a + b);
    }
    {
        // A shorter sending again: the bytes beyond it stay.
        ScratchDir dir;
        write_file(dir / "in", "begin 644 s\nBEGIN\n" + uu_body(a) + "BEGIN\n" + uu_body(b.substr(0, 70020)) +
                                   "END\nBEGIN\n" + uu_body(c) + "`\nend\n");
        RunResult r = dezarnx(dir, {"in"});
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] s\n[2] BEGIN\n[4448] BEGIN\n[6005] END\n[6006] BEGIN\n"
                         "size 100020 bytes\n");
        EXPECT_TRUE(read_file(dir / "s") == b.substr(0, 70020) + c + a.substr(100020));
    }
    {
        // Abandoned with -k, at a new header and at the end of all input: every byte kept.
        ScratchDir dir;
        write_file(dir / "in", "begin 644 first\n" + uu_body(a) + "begin 644 last\n" + uu_body(b));
        RunResult r = dezarnx(dir, {"-k", "in"});
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] first\n" + output_kept + "[4447] last\n" + output_kept);
        EXPECT_TRUE(read_file(dir / "first") == a);
        EXPECT_TRUE(read_file(dir / "last") == b);
    }
    {
        // The end line in the next input.
        ScratchDir dir;
        write_file(dir / "one", "begin 644 n\n" + uu_body(a.substr(0, 99990)));
        write_file(dir / "two", uu_body(a.substr(99990)) + "`\nend\n");
        RunResult r = dezarnx(dir, {"one", "two"});
        EXPECT_EQ(r.err, "Decoding from one ...\n[1] n\nDecoding from two ...\nsize 200000 bytes\n");
        EXPECT_TRUE(read_file(dir / "n") == a);
    }
    {
        // A second copy is found and removed; a third that differs in its last byte stays.
        ScratchDir dir;
        std::string changed = a;
        changed.back() = static_cast<char>(changed.back() ^ 1);
        write_file(dir / "in", uu_file("d", a) + uu_file("d", a) + uu_file("d", changed));
        RunResult r = dezarnx(dir, {"in"});
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] d\nsize 200000 bytes\n[4449] d -> d.000\nsize 200000 bytes\n" + me +
                             ": `d.000' and `d' are the same, `d.000' is deleted.\n[8897] d -> d.000\nsize 200000 bytes\n");
        EXPECT_TRUE(read_file(dir / "d.000") == changed);
    }
}

// A write that fails part-way (here at the file size limit) ends the run with status 3;
// the file is deleted, or kept with -k holding every byte that could be written.
TEST(Dezarnx, WriteThatFailsPartWay) {
    const std::string a = random_bytes(300000, 24);
    ScratchDir dir;
    write_file(dir / "in", "begin 644 big\n" + uu_body(a) + "`\nend\n");
    for (long limit : {1000L, 65536L, 100000L}) {
        for (bool keep : {false, true}) {
            RunOptions limited;
            limited.file_size_limit = limit;
            RunResult r = dezarnx(dir, keep ? std::vector<std::string>{"-k", "in"} : std::vector<std::string>{"in"}, limited);
            EXPECT_EQ(r.status, 3) << limit;
            EXPECT_EQ(r.err, "Decoding from in ...\n[1] big\n" + cant(me, "write", "big", EFBIG) + "no `end' line, output file is " +
                                 (keep ? "kept, because -k was specified.\n" : "deleted.\n")) << limit;
            EXPECT_EQ(file_exists(dir / "big"), keep) << limit;
            if (keep) {
                EXPECT_TRUE(read_file(dir / "big") == a.substr(0, static_cast<std::size_t>(limit))) << limit;
            }
            std::remove((dir / "big").c_str());
        }
    }
}

}  // namespace
