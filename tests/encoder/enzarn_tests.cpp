// enzarn as a user runs it: arguments, files, standard output and messages.
#include "encoder_messages.hpp"
#include "programs.hpp"
#include "texts.hpp"
#include "zarn_format.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support;

// Puts the program's path in front of the arguments and runs it inside the scratch directory, so
// tests can pass bare names like "f" and see them unchanged in headers and messages. The caller's
// other options, such as stdout_path, are kept; cwd is overwritten.
RunResult enzarn(const ScratchDir& dir, std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), enzarn_path);
    options.cwd = dir.path();
    return run(args, options);
}

// The body lines of one encoded file on its own: what stands between header and trailer.
std::vector<std::string> body_lines(const std::string& text) {
    // The text must hold exactly one encoded file: the first CRLF ends the header, and the last
    // line of two backquotes starts the trailer.
    std::size_t start = text.find("\r\n") + 2;
    std::size_t stop = text.rfind("\r\n``\r\n");
    std::vector<std::string> lines;
    std::string body = text.substr(start, stop - start);
    std::size_t at = 0;
    for (;;) {
        std::size_t e = body.find("\r\n", at);
        // The piece after the last CRLF is pushed before returning, even if empty, so an empty
        // body gives one line of length 0, not an empty list.
        lines.push_back(body.substr(at, e == std::string::npos ? std::string::npos : e - at));
        if (e == std::string::npos) return lines;
        at = e + 2;
    }
}

TEST(Enzarn, WorkedExampleInEveryType) {
    ScratchDir dir;
    write_file(dir / "abc.txt", "abc");
    struct Case { const char* switch_; const char* header; const char* body; };
    for (const Case& c : {
             // In 4649 and 24~ each byte becomes two cells, its top two bits and its low six: 'a'
             // is 0x61, giving 1 and 33. 86~ cuts the 24 bits of "abc" into sixes: 24, 22, 9, 35.
             // Both kanji types use one alphabet, so the value 35 is E9 C5 in each.
             Case{"-4649", "begin 4649 abc.txt\r\n", "\x88\xBC\xE9\xC3\x88\xBC\xE9\xC4\x88\xBC\xE9\xC5"},
             Case{"-86~", "begin 86~ abc.txt\r\n", "\xE9\xBA\xE9\xB8\x8D\xF8\xE9\xC5"},
             Case{"-24~", "begin 24~ abc.txt\r\n", "\x81\x90\x83\x71\x81\x90\x83\x74\x81\x90\x83\x77"},
         }) {
        RunResult r = enzarn(dir, {c.switch_, "abc.txt"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, std::string(c.header) + c.body + "\r\n" + trailer(3)) << c.switch_;
    }
}

TEST(Enzarn, ShortGroupsAndExtremeBytes) {
    ScratchDir dir;
    struct Case { const char* switch_; std::string input, body; };
    for (const Case& c : {
             // A short last group is filled with zero bits and gets no padding cell: "a" gives 24
             // and 16, "ab" gives 24, 22 and 8. The bytes 00 FF reach both ends of the alphabet:
             // 0, 15, 60 in 86~ and 0, 0, 3, 63 in the other types. Their length is passed
             // explicitly because a plain literal would end at the zero byte.
             Case{"-86~", "a", "\xE9\xBA\x96\x8E"},
             Case{"-86~", "ab", "\xE9\xBA\xE9\xB8\x8C\xEF"},
             Case{"-86~", std::string("\x00\xFF", 2), "\x88\xB1\x95\xA9\xE9\xDE"},
             Case{"-4649", std::string("\x00\xFF", 2), "\x88\xB1\x88\xB1\x89\x56\xE9\xE1"},
             Case{"-24~", std::string("\x00\xFF", 2), "\x81\x8F\x81\x8F\x81\x8A\x81\x4B"},
         }) {
        write_file(dir / "f", c.input);
        RunResult r = enzarn(dir, {c.switch_, "f"});
        // Skipping the dash of the switch leaves the type's name as the header spells it.
        EXPECT_EQ(r.out, std::string("begin ") + (c.switch_ + 1) + " f\r\n" + c.body + "\r\n" + trailer(c.input.size()));
    }
}

TEST(Enzarn, BodyLineLengthsBySize) {
    ScratchDir dir;
    // Line lengths are in bytes, without CRLF; a full line is 36 cells of two bytes, 72. pairs is
    // for the types with two cells per byte, full at 18 input bytes; groups is for 86~, full at
    // 27. So 28 bytes in 86~ are 224 bits, 38 cells, cut into 72 and 4. An empty file still has
    // one empty body line.
    struct Case { std::size_t size; std::vector<std::size_t> pairs, groups; };
    const std::vector<Case> cases = {
        {0, {0}, {0}},
        {1, {4}, {4}},
        {2, {8}, {6}},
        {3, {12}, {8}},
        {18, {72}, {48}},
        {19, {72, 4}, {52}},
        {26, {72, 32}, {70}},
        {27, {72, 36}, {72}},
        {28, {72, 40}, {72, 4}},
        {29, {72, 44}, {72, 6}},
        {55, {72, 72, 72, 4}, {72, 72, 4}},
        {100, {72, 72, 72, 72, 72, 40}, {72, 72, 72, 52}},
    };
    for (const Case& c : cases) {
        write_file(dir / "f", random_bytes(c.size, static_cast<unsigned>(c.size)));
        for (const char* s : {"-4649", "-24~", "-86~"}) {
            std::vector<std::size_t> lengths;
            for (const auto& line : body_lines(enzarn(dir, {s, "f"}).out)) lengths.push_back(line.size());
            EXPECT_EQ(lengths, std::string(s) == "-86~" ? c.groups : c.pairs) << s << " " << c.size;
        }
    }
}

// 86~ is Base64's bit grouping: the system's base64, '=' removed, each character turned
// into the kanji cell of its value and cut into lines of 36 cells, is the same body.
TEST(Enzarn, GroupsAgreeWithBase64) {
    const std::string base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    ScratchDir dir;
    for (unsigned seed = 0; seed < 40; ++seed) {
        // Seed 0 gives an empty file, seed 1 gives 38 bytes and seed 2 gives 150; no size reaches
        // 5039.
        std::size_t size = seed * seed * 37 % 5000 + seed;
        std::string bytes = random_bytes(size, seed);
        write_file(dir / "f", bytes);
        // -w0 keeps base64 from breaking lines; a newline is not in the alphabet string, so its
        // lookup below would index outside the table.
        RunResult b64 = run({"/usr/bin/base64", "-w0", dir / "f"});
        ASSERT_EQ(b64.status, 0);
        std::string expected;
        std::size_t cells = 0;
        for (char ch : b64.out) {
            if (ch == '=') continue;
            // The break goes in before a cell, not after the 36th, so a body that exactly fills
            // its last line gets no extra empty one.
            if (cells > 0 && cells % 36 == 0) expected += "\r\n";
            const zarn::Cell& cell = zarn::kanji_alphabet[base64_alphabet.find(ch)];
            expected += static_cast<char>(cell.lead);
            expected += static_cast<char>(cell.trail);
            ++cells;
        }
        // No switch is given, so this also checks that 86~ is the default.
        RunResult r = enzarn(dir, {"f"});
        ASSERT_EQ(r.out, "begin 86~ f\r\n" + expected + "\r\n" + trailer(size)) << size;
    }
}

TEST(Enzarn, SwitchesApplyToTheFilesAfterThem) {
    ScratchDir dir;
    for (const char* name : {"a", "b", "c"}) write_file(dir / name, "");
    EXPECT_EQ(enzarn(dir, {"-24~", "a", "-4649", "b", "c"}).out,
              "begin 24~ a\r\n\r\n" + trailer(0) + "begin 4649 b\r\n\r\n" + trailer(0) + "begin 4649 c\r\n\r\n" + trailer(0));
    // A switch with no file after it changes nothing and is no error.
    EXPECT_EQ(enzarn(dir, {"a", "-24~"}).out, "begin 86~ a\r\n\r\n" + trailer(0));
    // The same file twice is encoded twice, each time in the type then current.
    EXPECT_EQ(enzarn(dir, {"a", "-4649", "a"}).out, "begin 86~ a\r\n\r\n" + trailer(0) + "begin 4649 a\r\n\r\n" + trailer(0));
}

TEST(Enzarn, ArgumentsThatAreNoSwitchAreFileNames) {
    ScratchDir dir;
    // The first two names lack or exceed the exact switch spelling, and the slash does not
    // introduce a switch. None of these files exists, so the open error shows that each was taken
    // as a name.
    for (const char* name : {"-86", "-4649x", "/4649"}) {
        RunResult r = enzarn(dir, {name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The literal is split before "C" because C is a hex digit: unsplit, the escape would run
        // on as \x83C.
        EXPECT_EQ(r.err, "enzarn: \x83t\x83@\x83" "C\x83\x8B(" + std::string(name) +
                             ")\x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1 (No such file or directory)\n");
    }
    // A name with a directory part stands in the header exactly as given.
    ::mkdir((dir / "sub").c_str(), 0777);
    write_file(dir / "sub/x.bin", "");
    EXPECT_EQ(enzarn(dir, {"./sub/x.bin"}).out, "begin 86~ ./sub/x.bin\r\n\r\n" + trailer(0));
}

TEST(Enzarn, UsageAndSwitchesOnly) {
    ScratchDir dir;
    RunResult none = enzarn(dir, {});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, enzarn::usage_text);
    // Switches without files succeed silently, whereas no arguments at all print the usage text
    // and fail.
    RunResult switches = enzarn(dir, {"-4649", "-24~"});
    EXPECT_EQ(switches.status, 0);
    EXPECT_EQ(switches.out + switches.err, "");
}

TEST(Enzarn, AMissingFileAmongOthers) {
    ScratchDir dir;
    write_file(dir / "a", "a");
    write_file(dir / "c", "c");
    // The missing file stands in the middle to show that the run goes on to "c" and still ends
    // with status 1.
    RunResult r = enzarn(dir, {"a", "missing", "c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("begin 86~ a\r\n"), 0u);
    EXPECT_NE(r.out.find("begin 86~ c\r\n"), std::string::npos);
    EXPECT_EQ(r.out.find("missing"), std::string::npos);
    EXPECT_NE(r.err.find("(missing)"), std::string::npos);
}

TEST(Enzarn, BinaryBytesAreEncodedAsTheyAre) {
    ScratchDir dir;
    // CR LF pairs and 0x1A, the old text-mode end-of-file mark, would be altered or cut short by
    // text-mode reading.
    std::string bytes("a\r\nb\x1A\r\n\x1A", 8);
    write_file(dir / "f", bytes);
    RunResult r = enzarn(dir, {"-4649", "f"});
    std::string expected;
    for (char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        // For '\r', 13, this gives cells 0 and 13. Eight bytes make 16 cells, so the body stays on
        // one line.
        for (int v : {byte >> 6, byte & 63}) expected += kanji(v);
    }
    EXPECT_EQ(body_lines(r.out), std::vector<std::string>{expected});
    EXPECT_NE(r.out.find("size 8\r\n"), std::string::npos);
}

// A directory leaves no header line behind: a decoder would take it for a file that
// broke off.
TEST(Enzarn, ADirectoryIsSaidToBeOneAndWritesNothing) {
    ScratchDir dir;
    ::mkdir((dir / "d").c_str(), 0777);
    write_file(dir / "f", "a");
    // On Linux, opening a directory for reading succeeds and only the read fails, so a successful
    // open is not enough to justify writing the header.
    RunResult r = enzarn(dir, {"d", "f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "begin 86~ f\r\n\xE9\xBA\x96\x8E\r\n" + trailer(1));
    EXPECT_EQ(r.err, "enzarn: \x83t\x83@\x83" "C\x83\x8B(d)\x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC"
                     "\x82\xB9\x82\xF1 (Is a directory)\n");
}

TEST(Enzarn, FixedTextsAreTheSameInBothSpellings) {
    for (const host::FixedText& t : enzarn::all_messages) {
        EXPECT_EQ(iconv_convert(t.shift_jis, "CP932", "UTF-8"), std::string(t.utf8));
    }
}

TEST(Enzarn, AFullStandardOutputEndsTheRun) {
    ScratchDir dir;
    write_file(dir / "f", random_bytes(1000, 1));
    RunOptions options;
    // Every write to /dev/full fails with ENOSPC.
    options.stdout_path = "/dev/full";
    RunResult r = enzarn(dir, {"f", "f"}, options);
    EXPECT_EQ(r.status, 1);
    char expected[256];
    std::snprintf(expected, sizeof expected, enzarn::cannot_write_stdout.shift_jis, std::strerror(ENOSPC));
    // The file is named twice but the message is expected once, so the second must not report the
    // failure again.
    EXPECT_EQ(r.err, expected);
}

TEST(Enzarn, AFileOf4GiBIsRefusedBeforeAnythingIsWritten) {
    ScratchDir dir;
    int fd = ::open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0600);
    // 0x100000000 is 4294967296, one more than an unsigned 32-bit size can hold.
    ASSERT_EQ(::ftruncate(fd, 0x100000000LL), 0);  // sparse: takes no room
    ::close(fd);
    write_file(dir / "f", "");
    RunResult r = enzarn(dir, {"big", "f"});
    EXPECT_EQ(r.status, 1);
    // No header for "big" may appear, while the file after it is still encoded.
    EXPECT_EQ(r.out, "begin 86~ f\r\n\r\n" + trailer(0));
    char expected[256];
    std::snprintf(expected, sizeof expected, enzarn::too_large.shift_jis, "big");
    EXPECT_EQ(r.err, expected);
}

}  // namespace
