// yEnc through dezarnx -m as a user runs it: the files made on disk under the name rules,
// the reports, the status, the pass-through, files of many parts in any order and across
// inputs, every check failing, and yEnc among uuencode.
#include "yenc_support.hpp"

#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

using namespace testing_support;
using namespace yenc_testing;

const std::string me = dezarnx_path;  // program_name in the messages

// A file of three parts: 1000 bytes, 1000 and 800, with text around each.
const std::string whole = random_bytes(2800, 28);
std::string part(std::size_t n, const Style& style = {}) {
    return "Subject: m.bin (" + std::to_string(n) + "/3)\r\n\r\n" + part_of("m.bin", whole, 1000, n, style) + "-- \r\n";
}
const std::string p1 = part(1), p2 = part(2), p3 = part(3);

// The line numbers of the yEnc headers of an input, from 1.
std::vector<int> header_lines(const std::string& input) {
    std::vector<int> lines;
    int line = 1;
    for (std::size_t at = 0; at < input.size(); at = input.find('\n', at) + 1, ++line) {
        if (input.compare(at, 7, "=ybegin") == 0) lines.push_back(line);
        if (input.find('\n', at) == std::string::npos) break;
    }
    return lines;
}

// What dezarnx passes through of yEnc text: every line but the data lines of its parts.
std::string without_data(const std::string& input) {
    std::string kept;
    bool in_part = false;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t end = std::min(input.find('\n', at), input.size() - 1) + 1;
        const std::string line = input.substr(at, end - at);
        const bool keyword = line.starts_with("=ybegin") || line.starts_with("=ypart") || line.starts_with("=yend");
        if (line.starts_with("=ybegin")) in_part = true;
        if (!in_part || keyword) kept += line;
        if (line.starts_with("=yend")) in_part = false;
        at = end;
    }
    return kept;
}

std::string sized(std::uint64_t n) { return std::to_string(n) + (n > 1 ? " bytes" : " byte"); }
// "[line] name": built piece by piece, since g++ 12 warns of an overlap that is not
// there in the same sum written as one expression.
std::string at(int line, const std::string& name) {
    std::string s = "[";
    s += std::to_string(line);
    s += "] ";
    s += name;
    s += '\n';
    return s;
}
std::string part_done(int n, std::uint64_t size) { return "part " + std::to_string(n) + ", size " + sized(size) + "\n"; }

RunResult dezarnx(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), dezarnx_path);
    RunOptions options;
    options.cwd = dir.path();
    return run(args, options);
}

struct Case {
    const char* what;
    std::vector<std::string> inputs;             // in1, in2, ...
    std::vector<std::string> options;
    std::string err;                             // after each input's "Decoding from" line, all joined
    int status;
    std::map<std::string, std::optional<std::string>> files;  // nullopt: not there
    std::optional<std::string> out = {};         // when it is not the inputs less their yEnc data
};

void check(const Case& c) {
    ScratchDir dir;
    std::vector<std::string> args = c.options;
    std::string passed;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        const std::string name = "in" + std::to_string(i + 1);
        write_file(dir / name, c.inputs[i]);
        args.push_back(name);
        passed += without_data(c.inputs[i]);
    }
    const RunResult r = dezarnx(dir, args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_TRUE(r.out == c.out.value_or(passed)) << c.what << ": the pass-through";
    for (const auto& [name, bytes] : c.files) {
        EXPECT_EQ(file_exists(dir / name), bytes.has_value()) << c.what << ": " << name;
        if (bytes && file_exists(dir / name)) {
            EXPECT_TRUE(read_file(dir / name) == *bytes) << c.what << ": " << name;
        }
    }
}

std::string decoding(int n) { return "Decoding from in" + std::to_string(n) + " ...\n"; }

TEST(YencDezarnx, OnePart) {
    const std::string bytes = random_bytes(20000, 1);
    const std::string text = "From: someone\r\n\r\nHere:\r\n" + one_part("one.bin", bytes) + "-- \r\nbye";
    check({"one part in a mail", {text}, {"-m"}, decoding(1) + at(4, "one.bin") + "size 20000 bytes\n", 0, {{"one.bin", bytes}}});
    // Without -m it is text like any other.
    ScratchDir dir;
    write_file(dir / "in", text);
    const RunResult r = dezarnx(dir, {"in"});
    EXPECT_EQ(r.err, "Decoding from in ...\nno encoded file found.\n");
    EXPECT_TRUE(r.out == text);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"});
}

TEST(YencDezarnx, ThreePartsInAnyOrderAndAcrossInputs) {
    const std::string in_order = p1 + p2 + p3, shuffled = p3 + p1 + p2;
    const std::vector<int> o = header_lines(in_order), s = header_lines(shuffled), a = header_lines(p3 + p1), t = header_lines(p1 + p2 + p2 + p3);
    const std::string done = "size 2800 bytes\n";
    std::string other = whole;
    other[1200] = static_cast<char>(other[1200] ^ 1);
    const std::string p2_other = "Subject: m.bin (2/3)\r\n\r\n" + part_of("m.bin", other, 1000, 2) + "-- \r\n";
    for (const Case& c : {
             Case{"in order", {in_order}, {"-m"},
                  decoding(1) + at(o[0], "m.bin") + part_done(1, 1000) + at(o[1], "m.bin") + part_done(2, 1000) + at(o[2], "m.bin") +
                      part_done(3, 800) + done,
                  0, {{"m.bin", whole}}},
             Case{"out of order", {shuffled}, {"-m"},
                  decoding(1) + at(s[0], "m.bin") + part_done(3, 800) + at(s[1], "m.bin") + part_done(1, 1000) + at(s[2], "m.bin") +
                      part_done(2, 1000) + done,
                  0, {{"m.bin", whole}}},
             Case{"across two inputs, into the output directory", {p3 + p1, p2}, {"-m", "-O", "out"},
                  decoding(1) + "[" + std::to_string(a[0]) + "] m.bin -> out/m.bin\n" + part_done(3, 800) + at(a[1], "m.bin -> out/m.bin") +
                      part_done(1, 1000) + decoding(2) + at(3, "m.bin -> out/m.bin") + part_done(2, 1000) + done,
                  0, {{"out/m.bin", whole}, {"m.bin", std::nullopt}}},
             // The second copy is checked, not written again, and is no damage.
             Case{"one part sent twice", {p1 + p2 + p2 + p3}, {"-m"},
                  decoding(1) + at(t[0], "m.bin") + part_done(1, 1000) + at(t[1], "m.bin") + part_done(2, 1000) + at(t[2], "m.bin") +
                      part_done(2, 1000) + at(t[3], "m.bin") + part_done(3, 800) + done,
                  0, {{"m.bin", whole}}},
             // Sent again with other bytes and its own right checks: the first copy stays, and
             // the conflict is told.
             Case{"one part sent again with other bytes", {p1 + p2 + p2_other + p3}, {"-m"},
                  decoding(1) + at(t[0], "m.bin") + part_done(1, 1000) + at(t[1], "m.bin") + part_done(2, 1000) + at(t[2], "m.bin") + me +
                      ": `m.bin' part 2: sent again with other bytes (crc32 " + hex(plain_crc32(other.substr(1000, 1000))) + ", first " +
                      hex(plain_crc32(whole.substr(1000, 1000))) + "), the first copy is kept.\n" + at(t[3], "m.bin") + part_done(3, 800) + done,
                  0, {{"m.bin", whole}}},
         }) {
        check(c);
    }
}

TEST(YencDezarnx, ChecksThatFailAreDamage) {
    const std::string bytes = random_bytes(3000, 2), crc = hex(plain_crc32(bytes));
    // One part with both CRCs of the bytes in its trailer, one byte of its data flipped:
    // both fail.
    std::string flipped_bytes = bytes;
    flipped_bytes[100] = static_cast<char>(flipped_bytes[100] ^ 1);
    const std::string got = hex(plain_crc32(flipped_bytes));
    std::string flipped = one_part("f.bin", flipped_bytes);
    flipped.replace(flipped.rfind(" crc32=") + 7, 8, crc);
    flipped.insert(flipped.rfind(" crc32="), " pcrc32=" + crc);
    const std::string crc_lines = me + ": `f.bin': pcrc32 should have been " + crc + " but was " + got + ".\n" + me +
                                  ": `f.bin': crc32 should have been " + crc + " but was " + got + ".\n";
    // A header that says one byte more than the data holds.
    std::string longer = one_part("s.bin", bytes);
    longer.replace(longer.find("size=3000"), 9, "size=3001");
    const std::string size_lines = me + ": `s.bin': its `=yend' line says 3000 bytes, its header 3001.\n" + me +
                                   ": `s.bin' should have been 3001 bytes long but was 3000 bytes.\n";
    // Every part good, the whole file's CRC in the last trailer wrong.
    std::string bad_whole = p3;
    const std::size_t c = bad_whole.find(" crc32=") + 7;
    bad_whole.replace(c, 8, "00000000");
    const std::vector<int> m = header_lines(p1 + p2 + bad_whole), missing = header_lines(p1 + p3);
    const std::string m_done = at(m[0], "m.bin") + part_done(1, 1000) + at(m[1], "m.bin") + part_done(2, 1000) + at(m[2], "m.bin") + part_done(3, 800);
    const std::string never_came = at(missing[0], "m.bin") + part_done(1, 1000) + at(missing[1], "m.bin") + part_done(3, 800) + me +
                                   ": `m.bin': 1000 bytes never came, in 1 gap from byte 1001.\n";
    for (const Case& k : {
             Case{"a flipped byte", {flipped}, {"-m"}, decoding(1) + at(1, "f.bin") + crc_lines + "damaged, output file `f.bin' is deleted.\n", 4,
                  {{"f.bin", std::nullopt}}},
             Case{"a flipped byte, kept", {flipped}, {"-m", "-k"},
                  decoding(1) + at(1, "f.bin") + crc_lines + "damaged, output file `f.bin' is kept, because -k was specified.\n", 4,
                  {{"f.bin", flipped_bytes}}},
             Case{"a flipped byte, checked only", {flipped}, {"-m", "-n"}, decoding(1) + at(1, "f.bin") + crc_lines, 4, {{"f.bin", std::nullopt}}},
             Case{"a wrong size", {longer}, {"-m"}, decoding(1) + at(1, "s.bin") + size_lines + "damaged, output file `s.bin' is deleted.\n", 4,
                  {{"s.bin", std::nullopt}}},
             Case{"the whole file's CRC wrong", {p1 + p2 + bad_whole}, {"-m"},
                  decoding(1) + m_done + me + ": `m.bin': crc32 should have been 00000000 but was " + hex(plain_crc32(whole)) + ".\n" +
                      "damaged, output file `m.bin' is deleted.\n",
                  4, {{"m.bin", std::nullopt}}},
             Case{"one part missing", {p1, p3}, {"-m"},
                  decoding(1) + at(missing[0], "m.bin") + part_done(1, 1000) + decoding(2) + at(header_lines(p3)[0], "m.bin") + part_done(3, 800) +
                      me + ": `m.bin': 1000 bytes never came, in 1 gap from byte 1001.\n" + "damaged, output file `m.bin' is deleted.\n",
                  4, {{"m.bin", std::nullopt}}},
             Case{"one part missing, kept", {p1 + p3}, {"-m", "-k"}, decoding(1) + never_came + "damaged, output file `m.bin' is kept, because -k was specified.\n", 4,
                  {{"m.bin", whole.substr(0, 1000) + std::string(1000, '\0') + whole.substr(2000)}}},
         }) {
        check(k);
    }
}

// The escapes and dots themselves are the reader's, in tests/yenc/yenc_reader_tests.cpp.
TEST(YencDezarnx, APartLineOnTheHeaderLine) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(std::string_view("\0\n\r=\t .a", 8)[static_cast<std::size_t>((i * 5 + i / 8) % 8)] - 42);
    std::string header_part = part_of("h.bin", bytes, 100, 2, {8, "\n", true});
    header_part[header_part.find("\n=ypart")] = ' ';  // "=ybegin ... name=h.bin =ypart begin=..."
    check({"the part line on the header line", {header_part}, {"-m", "-k"},
           decoding(1) + at(1, "h.bin") + part_done(2, 100) + me + ": `h.bin': 200 bytes never came, in 2 gaps from byte 1.\n" +
               "damaged, output file `h.bin' is kept, because -k was specified.\n",
           4, {{"h.bin", std::string(100, '\0') + bytes.substr(100, 100)}}});
}

// A uuencode header ends a yEnc part under way, which lacks its trailer; a yEnc header
// gives up a uuencoded file whose end line did not come.
TEST(YencDezarnx, AmongUuencode) {
    const std::string y = one_part("y.bin", "abcdef");
    const std::string y_cut = y.substr(0, y.find("=yend"));
    const std::string uu = "begin 644 u.bin\n" + uu_line("uvw") + "\n`\nend\n";
    for (const Case& c : {
             Case{"a uuencode header in a yEnc part", {y_cut + uu}, {"-m"},
                  decoding(1) + at(1, "y.bin") + me + ": `y.bin': no `=yend' line.\n" + "damaged, output file `y.bin' is deleted.\n" + at(3, "u.bin") +
                      "size 3 bytes\n",
                  4, {{"y.bin", std::nullopt}, {"u.bin", "uvw"}}, y.substr(0, y.find('\n') + 1) + "begin 644 u.bin\nend\n"},
             Case{"a yEnc header in a uuencoded file", {"begin 644 u.bin\n" + uu_line("uvw") + "\n" + y}, {"-m"},
                  decoding(1) + at(1, "u.bin") + output_deleted + at(3, "y.bin") + "size 6 bytes\n", 4, {{"y.bin", "abcdef"}, {"u.bin", std::nullopt}},
                  "begin 644 u.bin\n" + without_data(y)},
         }) {
        check(c);
    }
}

// The name is a header name: directories stripped, 8.3, numbered when taken, and a second
// copy of the same bytes removed again.
TEST(YencDezarnx, NamesFollowTheNameRules) {
    const std::string bytes = random_bytes(500, 4);
    const std::string text = one_part("../sub/Long File Name.text", bytes);
    const std::string other = one_part("../sub/Long File Name.text", "other");
    check({"names", {text + text + other}, {"-m"},
           decoding(1) + "[1] ../sub/Long File Name.text -> Long File Name.text -> Long_Fil.tex\nsize 500 bytes\n" +
               "[" + std::to_string(header_lines(text + text)[1]) + "] ../sub/Long File Name.text -> Long File Name.text -> Long_Fil.000\nsize 500 bytes\n" +
               me + ": `Long_Fil.000' and `Long_Fil.tex' are the same, `Long_Fil.000' is deleted.\n" + "[" +
               std::to_string(header_lines(text + text + other)[2]) + "] ../sub/Long File Name.text -> Long File Name.text -> Long_Fil.000\nsize 5 bytes\n",
           0, {{"Long_Fil.tex", bytes}, {"Long_Fil.000", "other"}}});
}

// A file that cannot be written to its end ends the run with status 3, then goes as a
// damaged one does.
TEST(YencDezarnx, AFileThatCannotBeWritten) {
    const std::string bytes = random_bytes(300000, 13);
    ScratchDir dir;
    write_file(dir / "in", one_part("y.bin", bytes));
    RunOptions options;
    options.cwd = dir.path();
    options.file_size_limit = 100000;
    const RunResult r = run({dezarnx_path, "-m", "-k", "in"}, options);
    EXPECT_EQ(r.status, 3);
    // Then what the part lacks (its trailer, the bytes after those read).
    EXPECT_TRUE(r.err.starts_with("Decoding from in ...\n[1] y.bin\n" + cant(me, "write", "y.bin", EFBIG) + me + ": `y.bin': no `=yend' line.\n"))
        << r.err;
    EXPECT_TRUE(r.err.ends_with("\ndamaged, output file `y.bin' is kept, because -k was specified.\n")) << r.err;
    EXPECT_TRUE(read_file(dir / "y.bin") == bytes.substr(0, 100000));
}

// When the last write of a file fails (here at its trailer, where its staged bytes go
// out), the file is never reported complete: deleted, or kept with -k, then the failure.
TEST(YencDezarnx, AFileWhoseLastWriteFails) {
    const std::string bytes = random_bytes(50000, 17);
    for (bool keep : {false, true}) {
        ScratchDir dir;
        write_file(dir / "in", one_part("y.bin", bytes));
        RunOptions options;
        options.cwd = dir.path();
        options.file_size_limit = 20000;
        const RunResult r = run({dezarnx_path, keep ? "-mk" : "-m", "in"}, options);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] y.bin\n" +
                             std::string(keep ? "not written whole, output file `y.bin' is kept, because -k was specified.\n"
                                              : "not written whole, output file `y.bin' is deleted.\n") +
                             cant(me, "write", "y.bin", EFBIG));
        const std::vector<std::string> left = keep ? std::vector<std::string>{"in", "y.bin"} : std::vector<std::string>{"in"};
        EXPECT_EQ(list_dir(dir.path()), left);
        if (keep) {
            EXPECT_TRUE(read_file(dir / "y.bin") == bytes.substr(0, 20000));
        }
    }
}

TEST(YencDezarnx, ThePeersYencInOnePartAndInMany) {
    if (::access("/usr/bin/uuenview", X_OK) != 0) GTEST_SKIP() << "uuenview (Debian: uudeview) is not installed";
    ScratchDir dir;
    const std::string bytes = random_bytes(200000, 7);
    write_file(dir / "p.bin", bytes);
    RunOptions in_dir;
    in_dir.cwd = dir.path();
    const RunResult one = run({"/usr/bin/uuenview", "-y", "p.bin"}, in_dir);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(run({"/usr/bin/uuenview", "-y", "-300", "-o", "p.bin"}, in_dir).status, 0);  // p.001 ...
    write_file(dir / "one", one.out);
    ASSERT_EQ(::unlink((dir / "p.bin").c_str()), 0);
    std::vector<std::string> parts;
    for (const std::string& name : list_dir(dir.path()))
        if (name.starts_with("p.0")) parts.insert(parts.begin(), name);  // the last part first
    ASSERT_GT(parts.size(), 3u);
    // Parts out of order, in two orders.
    std::vector<std::string> shuffled = parts;
    std::swap(shuffled.front(), shuffled[shuffled.size() / 2]);
    struct PeerText {
        const char* what;
        std::vector<std::string> inputs;
    } texts[] = {{"one part", {"one"}}, {"many parts, the last first", parts}, {"many parts, shuffled", shuffled}};
    for (const PeerText& c : texts) {
        std::vector<std::string> args = {"-m", "-O", "out"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const RunResult r = dezarnx(dir, args);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_TRUE(read_file(dir / "out/p.bin") == bytes) << c.what;
        ASSERT_EQ(::unlink((dir / "out/p.bin").c_str()), 0) << c.what;
    }
}

}  // namespace
