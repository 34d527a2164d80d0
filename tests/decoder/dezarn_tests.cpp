// dezarn as a user runs it: one input, files recreated in the working directory, names on
// standard output, messages on standard error, and the exit status. (What a terminal
// shows, the progress display included, is in tests/messages/terminal_tests.cpp.)
#include "decoder.hpp"
#include "decoder_messages.hpp"
#include "decoder_support.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace decoder_testing;
using namespace testing_support;

// Callers compare the whole listing, so a file too many fails a test as surely as a missing one.
std::vector<std::string> made(const ScratchDir& dir) { return list_dir(dir / "work"); }
std::string output(const ScratchDir& dir, const std::string& name) { return read_file(dir / ("work/" + name)); }

// Without arguments the plain overload of message is chosen, which copies the text and does not
// pass it through snprintf.
const std::string broken_off = message(dezarn::text_broken_off);
const std::string bad_footer = message(dezarn::bad_footer);

TEST(Dezarn, RoundTripsThroughEnzarnInEveryType) {
    ScratchDir dir;
    ::mkdir((dir / "enc").c_str(), 0777);
    // The sizes cover the empty file, less than and exactly one group of three bytes, both sides
    // of 1024 and of the 4095-byte line limit, one byte more than a 65,536-byte input buffer, and
    // a body of several buffers.
    const std::vector<std::size_t> sizes = {0, 1, 2, 3, 1023, 1024, 1025, 4094, 4095, 4096, 65537, 300007};
    for (const char* type : {"-4649", "-86~", "-24~"}) {
        for (std::size_t size : sizes) {
            // The seed follows from the size, so a failing size fails again with the same bytes.
            std::string bytes = random_bytes(size, static_cast<unsigned>(size) + 7);
            write_file(dir / "enc/data.bin", bytes);
            RunOptions encoding;
            encoding.cwd = dir / "enc";
            RunResult text = run({enzarn_path, type, "data.bin"}, encoding);
            // Without a good encoding the decoder's result would say nothing, so the test stops
            // here.
            ASSERT_EQ(text.status, 0);
            // A new directory for each run keeps the listing below free of the file made by the
            // run before.
            ScratchDir out;
            RunResult r = run_dezarn(out, text.out);
            EXPECT_EQ(r.status, 0) << type << " " << size;
            EXPECT_EQ(r.out, "data.bin\n");
            EXPECT_EQ(r.err, decoded(size)) << type << " " << size;
            // The input is stored as "in", so the name data.bin can only have come from the header
            // line.
            EXPECT_EQ(made(out), std::vector<std::string>{"data.bin"});
            // Comparing inside EXPECT_TRUE keeps a failure from printing up to 300,007 raw bytes.
            EXPECT_TRUE(output(out, "data.bin") == bytes) << type << " " << size;
        }
    }
}

TEST(Dezarn, TwoFilesInAMailWithTextAround) {
    ScratchDir dir;
    std::string a = random_bytes(3000, 1), b = random_bytes(40, 2);
    // The two files differ in type, so the second header has to switch the alphabet, and the text
    // between them must be passed over without a message.
    std::string mail = "From: someone\r\nSubject: two files\r\n\r\nHere they are.\r\n" +
                       zarn_text(4649, "a.bin", a) + "and the second:\r\n\r\n" + zarn_text(24, "b.bin", b) +
                       "-- \r\nsignature\r\n";
    for (const std::string& input : {mail, lf_only(mail)}) {
        RunResult r = run_dezarn(dir, input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "a.bin\nb.bin\n");
        EXPECT_EQ(r.err, decoded(3000) + decoded(40));
        EXPECT_EQ(output(dir, "a.bin"), a);
        EXPECT_EQ(output(dir, "b.bin"), b);
    }
}

// An input without a header line makes nothing, and says so; the status stays 0, as
// for a run that found what it was looking for.
TEST(Dezarn, AnInputWithoutHeaderLinesMakesNothingAndSaysSo) {
    ScratchDir dir;
    for (const std::string& input : {"just text\r\n" + body_of(86, "abc") + trailer(3) + "begin 644 x\r\n", std::string()}) {
        RunResult r = run_dezarn(dir, input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message(dezarn::nothing_found));
        EXPECT_TRUE(made(dir).empty());
    }
    // A header line whose file could not be made was still zarn text.
    RunResult r = run_dezarn(dir, zarn_text(86, "nodir/x", "abc"));
    EXPECT_EQ(r.err, message(dezarn::cannot_write_because, "nodir/x", std::strerror(ENOENT)));
}

TEST(Dezarn, AByte1AEndsTheInput) {
    ScratchDir dir;
    RunResult after_file = run_dezarn(dir, zarn_text(86, "a", "abc") + "\x1A" + zarn_text(86, "b", "xyz"));
    EXPECT_EQ(after_file.status, 0);
    EXPECT_EQ(after_file.out, "a\n");
    EXPECT_EQ(made(dir), std::vector<std::string>{"a"});
    RunResult in_body = run_dezarn(dir, header(86, "c") + cells_of(86, "abc") + "\r\n\x1A" + trailer(3));
    EXPECT_EQ(in_body.status, 1);
    EXPECT_EQ(in_body.err, message(dezarn::cut_off, (dir / "in").c_str()));
    EXPECT_EQ(made(dir), std::vector<std::string>{"a"});
}

// What follows each result of a decoder, and each state of the trailer.
TEST(Dezarn, EachEndOfABodyAndWhatFollows) {
    const std::string in_name = "in";  // replaced by the input's path
    struct Case {
        const char* what;
        std::string input;
        int status;
        std::string out, err;
        std::vector<std::string> files;  // left in the working directory
        std::string first;               // the bytes of the first of them
    };
    const std::string abc = "abc", more = random_bytes(2100, 3);
    const std::vector<Case> cases = {
        {"a new header line inside a body", header(86, "a") + body_of(86, more) + zarn_text(4649, "b", abc), 1,
         "a\nb\n", broken_off + decoded(3), {"b"}, abc},
        {"a new header line whose file cannot be made",
         header(86, "a") + body_of(86, abc) + zarn_text(86, "nodir/b", abc) + zarn_text(86, "c", abc), 1,
         "a\nnodir/b\nc\n", broken_off + message(dezarn::cannot_write_because, "nodir/b", std::strerror(ENOENT)) + decoded(3),
         {"c"}, abc},
        {"a new header of another type", header(4649, "a") + body_of(4649, abc) + zarn_text(24, "b", abc), 1,
         "a\nb\n", broken_off + decoded(3), {"b"}, abc},
        {"an unreadable cell; the search goes on",
         header(4649, "a") + body_of(4649, abc) + kanji(1) + kana(1) + "\r\n" + body_of(4649, abc) + trailer(6) +
             zarn_text(86, "b", abc),
         1, "a\nb\n",
         message(dezarn::unreadable_char, "\x81\x90") + broken_off + decoded(3), {"b"}, abc},
        // A file is put in place only once whole: a body that breaks off leaves none.
        {"the input ends inside a body", header(86, "a") + body_of(86, more), 1, "a\n",
         message(dezarn::cut_off, in_name.c_str()), {}, ""},
        {"the end-of-body line is the last line, without its line end", header(86, "a") + body_of(86, abc) + "``",
         1, "a\n", message(dezarn::cut_off, in_name.c_str()), {}, ""},
        {"the input ends after the end-of-body line", header(86, "a") + body_of(86, abc) + "``\r\n", 0, "a\n",
         "", {"a"}, abc},
        {"the input ends after end", header(86, "a") + body_of(86, abc) + "``\r\nend\r\n", 0, "a\n", "", {"a"},
         abc},
        {"no trailer line after the size line is needed", header(86, "a") + body_of(86, abc) + "``\r\nend\r\nsize 3",
         0, "a\n", decoded(3), {"a"}, abc},
        {"a size line that differs", header(86, "a") + body_of(86, abc) + "``\r\nend\r\nsize 120\r\n", 1, "a\n",
         message(dezarn::size_differs, 120ul, 3ul), {"a"}, abc},
        {"a negative size", header(86, "a") + body_of(86, abc) + "``\r\nend\r\nsize -1\r\n", 1, "a\n",
         message(dezarn::size_differs, 4294967295ul, 3ul), {"a"}, abc},
        {"a size read by its digits alone", header(86, "a") + body_of(86, abc) + "``\r\nend\r\nsize  3 bytes\r\n", 0,
         "a\n", decoded(3), {"a"}, abc},
        {"size without its blank", header(86, "a") + body_of(86, abc) + "``\r\nend\r\nsize3\r\n", 0, "a\n",
         bad_footer, {"a"}, abc},
        {"end with a blank after it", header(86, "a") + body_of(86, abc) + "``\r\nend \r\nsize 3\r\n", 0, "a\n",
         bad_footer, {"a"}, abc},
        {"a header line right after the end-of-body line is passed over",
         header(86, "a") + body_of(86, abc) + "``\r\n" + zarn_text(86, "b", abc), 0, "a\n", bad_footer,
         {"a"}, abc},
        {"a header line right after end is passed over",
         header(86, "a") + body_of(86, abc) + "``\r\nend\r\n" + zarn_text(86, "b", abc), 0, "a\n", bad_footer,
         {"a"}, abc},
        {"a missing end-of-body line: the trailer is passed over, the next header ends the body",
         header(86, "a") + body_of(86, abc) + "end\r\nsize 3\r\nEND--cut here--cut here\r\n" + zarn_text(86, "b", abc),
         1, "a\nb\n", broken_off + decoded(3), {"b"}, abc},
        // The zero bytes that end the line in the reader show as '?', like every control
        // byte, so that the message holds none.
        {"a last body line without a line end", header(4649, "a") + cells_of(4649, abc), 1, "a\n",
         message(dezarn::unreadable_char, "??") + broken_off, {}, ""},
        {"the same with its line end", header(4649, "a") + cells_of(4649, abc) + "\r\n", 1, "a\n",
         message(dezarn::cut_off, in_name.c_str()), {}, ""},
        {"an empty file", zarn_text(24, "a", ""), 0, "a\n", decoded(0), {"a"}, ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        RunResult r = run_dezarn(dir, c.input);
        std::string err = c.err;
        std::string path = dir / "in";
        for (std::size_t at; (at = err.find("(in)")) != std::string::npos;) err.replace(at + 1, 2, path);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, err) << c.what;
        EXPECT_EQ(made(dir), c.files) << c.what;
        if (!c.files.empty()) {
            EXPECT_TRUE(output(dir, c.files[0]) == c.first) << c.what;
        }
    }
}

// Which lines are decoded: only those that begin with a cell of the body's alphabet.
TEST(Dezarn, LinesThatAreNoBodyLinesArePassedOver) {
    const std::string ab = "ab", cd = "cd";
    struct Case { const char* what; std::int16_t type; std::string line; };
    // Each of these lines fails at its first two bytes, which is why it is skipped instead of
    // reported. Cells are numbered 0 to 63, so the kanji 64 and 69 lie just outside the alphabet,
    // and a blank after the two grave accents is enough to make them no end-of-body line.
    const std::vector<Case> cases = {
        {"an empty line", 86, ""},
        {"ASCII text", 86, "some text"},
        {"a quoted body line", 86, "> " + cells_of(86, "xyz")},
        {"two grave accents and a blank", 86, "`` "},
        {"three grave accents", 86, "```"},
        {"a uuencode header", 86, "begin 644 x"},
        {"a kana line in a kanji body", 4649, cells_of(24, "xyz")},
        {"a kanji line in a kana body", 24, cells_of(4649, "xyz")},
        {"a line that begins with kanji cell 64", 4649, kanji(64) + cells_of(4649, "xyz")},
        {"a line that begins with kanji cell 69", 86, kanji(69) + cells_of(86, "xyz")},
        {"a lone lead byte", 24, "\x83"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // The trailer says 4 because only "ab" and "cd" count; a stray line that was decoded would
        // change both the size and the contents.
        RunResult r = run_dezarn(dir, header(c.type, "f") + body_of(c.type, ab) + c.line + "\r\n" + body_of(c.type, cd) +
                                      trailer(4));
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, decoded(4)) << c.what;
        EXPECT_EQ(output(dir, "f"), "abcd") << c.what;
    }
    // A passed-over body line is missing, and the size check says so.
    ScratchDir dir;
    RunResult r = run_dezarn(dir, header(86, "f") + body_of(86, ab) + "> " + body_of(86, cd) + trailer(4));
    // The first number is the one from the trailer, the second the count of bytes decoded. The
    // file is kept in spite of the difference.
    EXPECT_EQ(r.err, message(dezarn::size_differs, 4ul, 2ul));
    EXPECT_EQ(output(dir, "f"), ab);
}

TEST(Dezarn, LinesThatBeginWithACellAndFail) {
    struct Case { const char* what; std::int16_t type; std::string line; std::string pair; };
    const std::vector<Case> cases = {
        {"a kana cell inside a kanji line", 4649, kanji(1) + kanji(33) + kana(5) + kana(1), kana(5)},
        {"a kanji cell inside a kana line", 24, kana(1) + kanji(33), kanji(33)},
        {"kanji cell 64 inside a line", 86, kanji(1) + kanji(2) + kanji(64) + kanji(3), kanji(64)},
        {"Japanese text that begins with a cell", 4649, "\x8B\x9B\x82\xAA\x82\xA2\x82\xE9", "\x82\xAA"},
        {"an odd number of cells", 4649, cells_of(4649, "xy") + kanji(1), "??"},
        {"five cells of 86~", 86, cells_of(86, "xyz") + kanji(1), "??"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        RunResult r = run_dezarn(dir, header(c.type, "f") + body_of(c.type, "ab") + c.line + "\r\n" +
                                      body_of(c.type, "cd") + trailer(4) + zarn_text(c.type, "g", "ok"));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "f\ng\n");
        EXPECT_EQ(r.err, message(dezarn::unreadable_char, c.pair.c_str()) + broken_off + decoded(2)) << c.what;
        EXPECT_EQ(made(dir), std::vector<std::string>{"g"}) << c.what;
    }
}

TEST(Dezarn, TheFirstCellCountsModulo4) {
    ScratchDir dir;
    // A pair gives (first mod 4) * 64 + second: cells 4 and 1 give 0 * 64 + 1 = 0x01, cells 63 and
    // 63 give 3 * 64 + 63 = 0xFF.
    RunResult r = run_dezarn(dir, header(4649, "f") + kanji(4) + kanji(1) + kanji(63) + kanji(63) + "\r\n" + trailer(2));
    EXPECT_EQ(r.err, decoded(2));
    EXPECT_EQ(output(dir, "f"), "\x01\xFF");
}

// A body line longer than 4095 bytes is cut there, and the rest of it is read as a line
// of its own: here the cut leaves an "x" where a cell should be, and the rest is a header.
TEST(Dezarn, ABodyLineLongerThanTheLimit) {
    for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
        std::size_t before = type == zarn::type_86 ? 1535 : 1023;
        std::string cells = cells_of(type, std::string(before, 'a'));
        if (type != zarn::type_86) cells += type == zarn::type_24 ? kana(1) : kanji(1);
        ASSERT_EQ(cells.size(), 4094u);
        ScratchDir dir;
        RunResult r = run_dezarn(dir, header(type, "f") + cells + "x" + zarn_text(24, "g", "ok"));
        EXPECT_EQ(r.status, 1) << type;
        EXPECT_EQ(r.out, "f\ng\n");
        EXPECT_EQ(r.err, message(dezarn::unreadable_char, "x?") + broken_off + decoded(2)) << type;
        EXPECT_EQ(made(dir), std::vector<std::string>{"g"});
    }
}

TEST(Dezarn, HeaderNames) {
    ScratchDir dir;
    ::mkdir((dir / "work").c_str(), 0777);
    ::mkdir((dir / "work/sub").c_str(), 0777);
    struct Case { const char* what; std::string header; std::string name; int error; };
    constexpr int written = -1;
    const std::vector<Case> cases = {
        {"a plain name", "begin 86~ x.bin", "x.bin", written},
        {"two blanks before the name", "begin 86~  x", " x", written},
        {"a subdirectory that exists", "begin 24~ sub/x", "sub/x", written},
        {"a name with Shift-JIS characters", "begin 4649 \x83t\x83@\x83" "C\x83\x8B", "\x83t\x83@\x83" "C\x83\x8B", written},
        {"a name ends at a zero byte", std::string("begin 86~ ab\0cd", 15), "ab", written},
        // A mailer's ISO-2022-JP: the name as zarn text spells it.
        {"a name in ISO-2022-JP", "begin 86~ \x1B$B%U%!%$%k\x1B(B.txt", "\x83t\x83@\x83" "C\x83\x8B.txt", written},
        {"a missing directory", "begin 86~ nodir/x", "nodir/x", ENOENT},
        {"an empty name", "begin 86~ ", "", ENOENT},
        {"an existing directory", "begin 86~ sub", "sub", EISDIR},
    };
    for (const Case& c : cases) {
        std::int16_t type = dezarn::header_type(c.header);
        std::string input = c.header + "\r\n" + body_of(type, "abc") + trailer(3) + zarn_text(86, "next", "xyz");
        RunResult r = run_dezarn(dir, input);
        EXPECT_EQ(r.status, c.error == written ? 0 : 1) << c.what;
        EXPECT_EQ(r.out, c.name + "\nnext\n") << c.what;
        std::string first = c.error == written ? decoded(3)
                                               : message(dezarn::cannot_write_because, c.name.c_str(), std::strerror(c.error));
        EXPECT_EQ(r.err, first + decoded(3)) << c.what;
        if (c.error == written) {
            EXPECT_EQ(output(dir, c.name), "abc") << c.what;
        }
        EXPECT_EQ(output(dir, "next"), "xyz") << c.what;
    }
    // No tilde, or no blank after the token: no header line at all.
    for (const char* line : {"begin 86 x", "begin 24 x", "begin 86~x"}) {
        ScratchDir d;
        RunResult r = run_dezarn(d, std::string(line) + "\r\n" + body_of(86, "abc") + trailer(3));
        EXPECT_EQ(r.out + r.err, message(dezarn::nothing_found)) << line;
        EXPECT_TRUE(made(d).empty()) << line;
    }
}

mode_t mode_of(const std::string& path) {
    struct stat st{};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// An existing file of the header's name is replaced by a whole one, with its mode, and
// stays as it was, whatever broke off; no hidden file is left behind.
TEST(Dezarn, AnExistingFileIsReplacedOnlyByAWholeOne) {
    const std::string old_bytes(10000, 'z');
    struct Case { const char* what; std::string input; std::string kept; };
    const std::vector<Case> cases = {
        {"a whole file", zarn_text(86, "f", "abc"), "abc"},
        {"a new header line", header(86, "f") + body_of(86, "abc") + zarn_text(86, "g", "xyz"), old_bytes},
        {"an unreadable cell", header(86, "f") + body_of(86, "abc") + kanji(1) + kana(2) + "\r\n" + trailer(3), old_bytes},
        {"the input ends inside the body", header(86, "f") + body_of(86, random_bytes(300000, 4)), old_bytes},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ::mkdir((dir / "work").c_str(), 0777);
        write_file(dir / "work/f", old_bytes);
        ::chmod((dir / "work/f").c_str(), 0640);
        ASSERT_EQ(::link((dir / "work/f").c_str(), (dir / "other").c_str()), 0);
        run_dezarn(dir, c.input);
        EXPECT_TRUE(output(dir, "f") == c.kept) << c.what;
        EXPECT_EQ(mode_of(dir / "work/f"), 0640u) << c.what;
        // The file is replaced, not rewritten: another link to the old one keeps it.
        EXPECT_TRUE(read_file(dir / "other") == old_bytes) << c.what;
        std::vector<std::string> files = made(dir);
        EXPECT_TRUE(files == std::vector<std::string>{"f"} || files == (std::vector<std::string>{"f", "g"})) << c.what;
    }
    // A new file gets 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ScratchDir dir;
    run_dezarn(dir, zarn_text(86, "new", "abc"));
    EXPECT_EQ(mode_of(dir / "work/new"), 0666u & ~mask);
    EXPECT_EQ(made(dir), std::vector<std::string>{"new"});
}

// A name from the input never picks a place outside the working directory.
TEST(Dezarn, NamesOutsideTheWorkingDirectoryAreRefused) {
    ScratchDir dir;
    ::mkdir((dir / "work").c_str(), 0777);
    ::mkdir((dir / "work/sub").c_str(), 0777);
    // victim lies beside the working directory, where both its absolute path and ../victim reach
    // it.
    write_file(dir / "victim", "keep");
    // Names are refused for their form, not for where they lead: the last one is an absolute path
    // to a place inside the working directory, and "sub/.." comes back to the directory itself.
    const std::vector<std::string> names = {
        dir / "victim", dir / "new", "../victim", "../new", "sub/../../victim", "sub/../../new", "./../new",
        "..", "sub/..", "/", dir.path() + "/work/inside",
    };
    for (const std::string& name : names) {
        RunResult r = run_dezarn(dir, zarn_text(86, name, "abc") + zarn_text(24, "next", "xyz"));
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, name + "\nnext\n") << name;
        EXPECT_EQ(r.err, message(dezarn::cannot_write, name.c_str()) + decoded(3)) << name;
    }
    EXPECT_EQ(read_file(dir / "victim"), "keep");
    // Looking at the parent directory as well catches a file called "new" that slipped out under
    // any of the names above.
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"in", "victim", "work"}));
    EXPECT_EQ(made(dir), (std::vector<std::string>{"next", "sub"}));
    EXPECT_TRUE(list_dir(dir / "work/sub").empty());
}

TEST(Dezarn, UsageOpenAndReadFailures) {
    ScratchDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{dezarn_path}, std::vector<std::string>{dezarn_path, "a", "b"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Usage: dezarn <filename>\n");
    }
    RunResult missing = run({dezarn_path, dir / "missing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, message(dezarn::cannot_open, (dir / "missing").c_str(), std::strerror(ENOENT)));
    RunResult directory = run({dezarn_path, dir.path()});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.err, message(dezarn::read_failed, dir.path().c_str(), std::strerror(EISDIR)));
}

// The process waits for something (its state in /proc is S).
bool sleeping(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t after_name = stat.rfind(')');
    return after_name != std::string::npos && stat.compare(after_name, 3, ") S") == 0;
}

// An input that fails part-way: a pseudo-terminal whose other side goes once the
// decoder has read what it was given, so that its next read fails (EIO). The run ends
// there with status 1, and the file under way goes, of every type.
TEST(Dezarn, AnInputThatFailsInsideABody) {
    for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
        const std::string bytes = random_bytes(5000, 9);
        const std::string text = zarn_text(type, "f", bytes);
        // The header and 30 body lines, each ended.
        const std::size_t given = header(type, "f").size() + 30 * (zarn::max_body_line + 2);
        int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const std::string terminal = ::ptsname(master);
        int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);

        ScratchDir dir;
        ::mkdir((dir / "work").c_str(), 0777);
        RunOptions options;
        options.cwd = dir / "work";
        options.while_running = [&](pid_t pid) {
            EXPECT_EQ(::write(master, text.data(), given), static_cast<ssize_t>(given));
            // Only a read under way when the other side goes fails; one that comes after
            // it meets the end of the input. So the decoder has read everything and waits
            // in its next read.
            int waiting = 1;
            for (int tries = 0; tries < 2000 && (waiting > 0 || !sleeping(pid)); ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ::ioctl(slave, FIONREAD, &waiting);
            }
            ::close(slave);
            ::close(master);
        };
        RunResult r = run({dezarn_path, terminal}, options);
        EXPECT_EQ(r.status, 1) << type;
        EXPECT_EQ(r.out, "f\n") << type;
        EXPECT_EQ(r.err, message(dezarn::read_failed, terminal.c_str(), std::strerror(EIO))) << type;
        EXPECT_TRUE(made(dir).empty()) << type;
    }
}

// A write that fails ends the run with status 1, inside a body or when the output is
// put in place, and says why; the file under way goes (a truncated file under its name
// would look whole), and one it was to replace stays as it was.
TEST(Dezarn, AnOutputThatCannotBeWritten) {
    struct Case { std::size_t size, limit; };
    for (const Case& c : {Case{500000, 200000}, Case{100, 10}}) {
        for (bool existing : {false, true}) {
            ScratchDir dir;
            ::mkdir((dir / "work").c_str(), 0777);
            if (existing) write_file(dir / "work/f", "old");
            std::string bytes = random_bytes(c.size, 5);
            RunOptions options;
            options.file_size_limit = static_cast<long>(c.limit);
            RunResult r = run_dezarn(dir, zarn_text(86, "f", bytes) + zarn_text(86, "g", "abc"), options);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "f\n");
            EXPECT_EQ(r.err, message(dezarn::cannot_write_because, "f", std::strerror(EFBIG)));
            EXPECT_EQ(made(dir), existing ? std::vector<std::string>{"f"} : std::vector<std::string>{});
            if (existing) {
                EXPECT_EQ(output(dir, "f"), "old");
            }
        }
    }
}

TEST(Dezarn, FixedTextsAreTheSameInBothSpellings) {
    // The two spellings of a message are stored separately, so a change to one has to be made in
    // the other too.
    for (const host::FixedText& t : dezarn::all_messages) {
        EXPECT_EQ(iconv_convert(t.shift_jis, "CP932", "UTF-8"), std::string(t.utf8));
    }
}

}  // namespace
