// Inputs that would make a careless reader grow: lines of megabytes, no line end at all,
// nothing but NUL bytes, a body line of megabytes, a thousand encoded files. Each program
// holds at most a little more memory for them than for a small input.
#include "reliability_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support;
using reliability::Original;

// What a program may hold beyond its peak on a small input, whatever the input's size.
constexpr long allowed_growth_kib = 4096;
constexpr std::size_t big = 16 << 20;

// ASan keeps freed blocks aside for a while; they are not the program's.
const std::vector<std::string> no_quarantine = {"ASAN_OPTIONS=quarantine_size_mb=0"};

struct Input {
    const char* what;
    std::string bytes;
};

std::string zarn_line_of_cells(std::size_t n) {
    std::string cells = reliability::encode({{"-86~", "x", random_bytes(27, 1)}});
    std::string line = cells.substr(cells.find("\r\n") + 2, 72);
    std::string s;
    s.reserve(n + 2);
    while (s.size() + line.size() <= n) s += line;
    return s + "\r\n";
}

std::vector<Input> hostile_inputs() {
    std::vector<Input> inputs;
    inputs.push_back({"no line end at all", std::string(big, 'x')});
    inputs.push_back({"NUL bytes only", std::string(big, '\0')});
    std::string long_lines;
    for (int i = 0; i < 4; ++i) long_lines += std::string(big / 4 - 1, 'y') + "\n";
    inputs.push_back({"lines of megabytes", long_lines});
    inputs.push_back({"a body line of megabytes",
                      "begin 86~ a\r\n" + zarn_line_of_cells(big) + "``\r\nend\r\nsize 1\r\n"});
    std::vector<Original> files;
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d", i);
        files.push_back({i % 3 == 0 ? "-4649" : i % 3 == 1 ? "-86~" : "-24~", name, random_bytes(static_cast<std::size_t>(i), static_cast<unsigned>(i))});
    }
    inputs.push_back({"a thousand encoded files", reliability::encode(files)});
    return inputs;
}

long peak_of(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args) {
    RunOptions options;
    options.cwd = dir / "work";
    options.env = no_quarantine;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    reliability::Measured m = reliability::measure(argv, options);
    EXPECT_GE(m.status, 0) << program << " ended by a signal";
    return m.peak_kib;
}

// A fresh work directory under dir holding the input as dir/in.
void prepare(const ScratchDir& dir, const std::string& input) {
    ASSERT_EQ(::system(("rm -rf '" + dir / "work" + "'").c_str()), 0);
    ::mkdir((dir / "work").c_str(), 0777);
    write_file(dir / "in", input);
}

TEST(BoundedMemory, DecodersHoldTheSameMemoryWhateverTheInput) {
    ScratchDir dir;
    prepare(dir, reliability::encode({{"-86~", "small", "abc"}}));
    const long dezarn_small = peak_of(dir, dezarn_path, {dir / "in"});
    prepare(dir, reliability::encode({{"-86~", "small", "abc"}}));
    const long dezarnx_small = peak_of(dir, dezarnx_path, {dir / "in"});
    for (const Input& input : hostile_inputs()) {
        prepare(dir, input.bytes);
        const long dezarn = peak_of(dir, dezarn_path, {dir / "in"});
        EXPECT_LT(dezarn - dezarn_small, allowed_growth_kib) << "dezarn, " << input.what << ": " << dezarn << " KiB";
        prepare(dir, input.bytes);
        const long dezarnx = peak_of(dir, dezarnx_path, {dir / "in"});
        EXPECT_LT(dezarnx - dezarnx_small, allowed_growth_kib) << "dezarnx, " << input.what << ": " << dezarnx << " KiB";
    }
}

// Mail read with -m: a base64 body of one line, a header block far over its bound,
// quoted-printable without line ends, multiparts nested far too deep, a yEnc data line of
// megabytes, yEnc files of many parts all under way, and a thousand attachments.
std::vector<Input> hostile_mails() {
    const std::string multipart = "Content-Type: multipart/mixed; boundary=b\n\n--b\n";
    const std::string bin = "Content-Type: application/octet-stream\nContent-Transfer-Encoding: ";
    std::vector<Input> inputs;
    std::string base64_line(big, 'Q');
    inputs.push_back({"a base64 line of megabytes", multipart + bin + "base64\n\n" + base64_line + "\n--b--\n"});
    std::string long_header = "Subject: x";
    for (std::size_t i = 0; long_header.size() < big; ++i) long_header += "\n X-" + std::to_string(i) + ": " + std::string(200, 'h');
    inputs.push_back({"a header block over its bound", long_header + "\n\nbody\n"});
    inputs.push_back({"quoted-printable without line ends", multipart + bin + "quoted-printable\n\n" + std::string(big, '=')});
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "Content-Type: multipart/mixed; boundary=d" + std::to_string(i) + "\n\n--d" + std::to_string(i) + "\n";
    inputs.push_back({"multiparts nested far too deep", deep});
    inputs.push_back({"a yEnc data line of megabytes", "=ybegin line=128 size=" + std::to_string(big) + " name=y\n" + std::string(big, 'a') + "\n"});
    std::string parts;
    for (int f = 0; f < 100; ++f)
        parts += "=ybegin part=1 total=2 line=128 size=2000000 name=f" + std::to_string(f) + "\n=ypart begin=1 end=1000\n" +
                 std::string(1000, 'a') + "\n=yend size=1000 part=1\n";
    inputs.push_back({"yEnc files of many parts all under way", parts});
    std::string attachments = multipart;
    for (int i = 0; i < 1000; ++i) attachments += bin + "base64\n\nYWJj\n--b\n";
    inputs.push_back({"a thousand attachments", attachments + "--b--\n"});
    return inputs;
}

TEST(BoundedMemory, MailHoldsTheSameMemoryWhateverItHolds) {
    ScratchDir dir;
    prepare(dir, "From: a\n\nhello\n");
    const long small = peak_of(dir, dezarnx_path, {"-m", dir / "in"});
    for (const Input& input : hostile_mails()) {
        prepare(dir, input.bytes);
        const long peak = peak_of(dir, dezarnx_path, {"-m", "-k", dir / "in"});
        EXPECT_LT(peak - small, allowed_growth_kib) << input.what << ": " << peak << " KiB";
    }
}

TEST(BoundedMemory, EnzarnHoldsTheSameMemoryWhateverTheFile) {
    ScratchDir dir;
    ::mkdir((dir / "work").c_str(), 0777);
    write_file(dir / "work/small", "abc");
    int fd = ::open((dir / "work/large").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(big)), 0);
    ::close(fd);
    const long small = peak_of(dir, enzarn_path, {"small"});
    for (const char* type : {"-4649", "-86~", "-24~"}) {
        const long large = peak_of(dir, enzarn_path, {type, "large", type, "large"});
        EXPECT_LT(large - small, allowed_growth_kib) << type << ": " << large << " KiB";
    }
}

}  // namespace
