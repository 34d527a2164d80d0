// xxencode through dezarnx -m as a user runs it: files of edge sizes in a mail with text
// around them, a peer's xx text, and the choice of a file's first good body line.
#include "xx_plain_rules.hpp"

#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using namespace testing_support;

// Runs in the scratch directory, so that relative names in args and the files decoded are both
// found there.
RunResult dezarnx(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), dezarnx_path);
    RunOptions options;
    options.cwd = dir.path();
    return run(args, options);
}

// Both 0 and 1 take the singular: "size 0 byte", then "size 2 bytes".
std::string size_line(std::size_t n) { return "size " + std::to_string(n) + (n > 1 ? " bytes\n" : " byte\n"); }

// A full line holds 45 bytes, so 44 to 47 lie around the step to a second line; 135000 makes
// exactly 3000 full lines, and 140000 makes 3111 with 5 bytes over.
TEST(XxDezarnx, RoundTripsOfEdgeSizesInAMail) {
    // 3000 lines of 61 bytes and more cross the 128 KiB read block, at two places.
    for (std::size_t size : {0u, 1u, 44u, 45u, 46u, 47u, 135000u, 140000u}) {
        for (const std::string eol : {"\n", "\r\n"}) {
            ScratchDir dir;
            const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
            const std::string before = "From: someone" + eol + eol + "Here it is:" + eol + "begin 644 x.bin" + eol;
            // The last line has no line end, and the output must not gain one.
            const std::string after = "end" + eol + "size " + std::to_string(size) + eol + "-- " + eol + "bye";
            write_file(dir / "mail", before + xx_plain::encode(bytes, eol) + after);
            const RunResult r = dezarnx(dir, {"-m", "mail"});
            EXPECT_EQ(r.status, 0) << size;
            // The number in brackets is the input line of the header, after three lines of mail.
            // Messages end in LF even when the mail uses CR LF.
            EXPECT_EQ(r.err, "Decoding from mail ...\n[4] x.bin\n" + size_line(size)) << size;
            EXPECT_TRUE(read_file(dir / "x.bin") == bytes) << size;
            // The begin and end lines pass through with the mail; just the body is taken out.
            EXPECT_EQ(r.out, before + after) << size;
        }
    }
}

// Without -m an xx body is no uuencode: its lines are bad lines and the file stays empty.
TEST(XxDezarnx, WithoutTheOptionNothingChanges) {
    ScratchDir dir;
    const std::string body = xx_plain::encode("abcdef");
    write_file(dir / "in", "begin 644 x\n" + body + "end\n");
    const RunResult r = dezarnx(dir, {"in"});
    EXPECT_EQ(r.err, "Decoding from in ...\n[1] x\n[2] " + body.substr(0, body.find('\n')) + "\n[3] +\nsize 0 byte\n");
    // read_file throws when it cannot open the file, so this also shows that x was created.
    EXPECT_EQ(read_file(dir / "x"), "");
}

TEST(XxDezarnx, ThePeersXxText) {
    if (::access("/usr/bin/uuenview", X_OK) != 0) GTEST_SKIP() << "uuenview (Debian: uudeview) is not installed";
    ScratchDir dir;
    const std::string bytes = random_bytes(100000, 3);
    write_file(dir / "peer.bin", bytes);
    RunOptions options;
    options.cwd = dir.path();
    const RunResult peer = run({"/usr/bin/uuenview", "-x", "peer.bin"}, options);
    ASSERT_EQ(peer.status, 0) << peer.err;
    write_file(dir / "posting", peer.out);
    // With the original gone, the file read back below can come from dezarnx alone.
    ASSERT_EQ(::unlink((dir / "peer.bin").c_str()), 0);
    const RunResult r = dezarnx(dir, {"-m", "posting"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(size_line(bytes.size())), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(dir / "peer.bin") == bytes);
}

TEST(XxDezarnx, TheFirstGoodBodyLineDecides) {
    const std::string bytes = random_bytes(100, 5);
    const std::string xx_body = xx_plain::encode(bytes);
    const std::string xx_line = xx_body.substr(0, xx_body.find('\n'));
    std::string uu_body;
    for (std::size_t i = 0; i < bytes.size(); i += 45) uu_body += uu_line(bytes.substr(i, 45)) + "\n";
    const std::string uu_first = uu_body.substr(0, uu_body.find('\n'));
    // body goes between the begin and end lines of f, bytes is what f must then hold, and reports
    // are the messages expected between its name and its size.
    struct Case {
        const char* what;
        std::string body, bytes, reports;
    } cases[] = {
        {"uuencode", uu_body + "`\n", bytes, ""},
        {"xxencode", xx_body, bytes, ""},
        {"a line refused by both decides nothing", "not a body line\n" + xx_body, bytes, "[6] not a body line\n"},
        {"an xx line in a uuencode file is a bad line", uu_first + "\n" + xx_line + "\n", bytes.substr(0, 45), "[7] " + xx_line + "\n"},
        {"a uu line in an xx file is a bad line", xx_line + "\n" + uu_first + "\n", bytes.substr(0, 45), "[7] " + uu_first + "\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // A uuencoded file before it: each file decides anew.
        write_file(dir / "in", "begin 644 u\n" + uu_line("abc") + "\n`\nend\nbegin 644 f\n" + c.body + "end\n");
        const RunResult r = dezarnx(dir, {"-m", "in"});
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] u\nsize 3 bytes\n[5] f\n" + c.reports + size_line(c.bytes.size())) << c.what;
        EXPECT_TRUE(read_file(dir / "f") == c.bytes) << c.what;
        // The choice made for f must leave the file decoded before it as it was.
        EXPECT_EQ(read_file(dir / "u"), "abc") << c.what;
    }
}

}  // namespace
