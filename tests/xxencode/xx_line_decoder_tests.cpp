// xxencode lines: the decoder against a reference encoder and a plain decoder written
// here from the rules, round trips of files through the input's pieces, a peer's xx
// text, and the choice between uuencode and xxencode made by a file's first body line.
#include "xx_line_decoder.hpp"
#include "xx_plain_rules.hpp"

#include "encoded_files.hpp"
#include "input_scanner.hpp"
#include "line_decoder.hpp"
#include "piece_reader.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::random_bytes;
using xxencode::Family;

// decode_xx_line on the line held in a buffer of exactly its size, so that a read past
// it is caught under the address sanitizer; the bytes, or "refused".
std::string decoded(const std::string& line) {
    auto held = std::make_unique<char[]>(line.size() + 1);
    std::copy(line.begin(), line.end(), held.get());
    unsigned char out[xxencode::out_room];
    const int n = xxencode::decode_xx_line(held.get(), line.size(), out);
    return n < 0 ? "refused" : std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

TEST(XxLine, AcceptsTheFramingAndRefusesAnythingElse) {
    const std::string full = xx_plain::encode(std::string(45, 'x')).substr(0, 61);
    struct Case {
        const char* what;
        std::string line;
        std::string bytes;
    } cases[] = {
        {"the zero-length line", "+", ""},
        {"a full line starts with h", full, std::string(45, 'x')},
        {"one byte: a length character and one group", "-EE++", "A"},
        {"all three bytes of the last group are decoded, the length kept", "-EEzz", "A"},
        {"the end of the alphabet: zzzz is FF FF FF", "1zzzz", "\xFF\xFF\xFF"},
        {"a CR after the groups ends the line", "-EE++\r", "A"},
        {"a NUL after the groups ends the line", std::string("-EE++\0junk", 10), "A"},
        {"the empty line", "", "refused"},
        {"a blank after the groups", "-Ew++ ", "refused"},
        {"a group too short", "-Ew+", "refused"},
        {"a uuencode length character", "!04``", "refused"},
        {"a grave accent inside a group", "-Ew+`", "refused"},
        {"a blank inside a group", "-Ew +", "refused"},
        {"a character next to the alphabet", "-Ew+/", "refused"},
        {"@ between 9 and A", "-Ew+@", "refused"},
        {"[ after Z", "-Ew+[", "refused"},
        {"{ after z", "-Ew+{", "refused"},
        {"a byte with the high bit", "-Ew+\xAB", "refused"},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(c.line), c.bytes) << c.what;
}

TEST(XxLine, AgreesWithThePlainDecoderOnRandomLines) {
    std::mt19937 random(17);
    const std::string_view abc = xxencode::alphabet;
    for (int i = 0; i < 200000; ++i) {
        // A well-formed line of any length, then now and then one byte changed, cut or added.
        const int n = static_cast<int>(random() % 64);
        std::string line(1, abc[static_cast<std::size_t>(n)]);
        for (int k = 0; k < (n + 2) / 3 * 4; ++k) line += abc[random() % 64];
        switch (random() % 4) {
        case 0: line[random() % line.size()] = static_cast<char>(random()); break;
        case 1: line.resize(random() % (line.size() + 1)); break;
        case 2: line += static_cast<char>(random()); break;
        default: break;
        }
        std::string expected;
        const int plain = xx_plain::decode(line, expected);
        ASSERT_EQ(decoded(line), plain < 0 ? "refused" : expected) << line;
    }
}

TEST(XxLine, TheFastGroupsGiveThePlainBytes) {
    std::mt19937 random(45);
    for (std::size_t groups = 0; groups <= 21; ++groups) {
        for (int i = 0; i < 2000; ++i) {
            std::vector<unsigned char> chars(4 * groups);
            for (auto& c : chars) c = random() % 8 != 0 ? static_cast<unsigned char>(xxencode::alphabet[random() % 64]) : static_cast<unsigned char>(random());
            unsigned char fast[xxencode::out_room] = {}, plain[xxencode::out_room] = {};
            const bool fast_ok = xxencode::decode_xx_groups(chars.data(), groups, fast);
            ASSERT_EQ(fast_ok, xxencode::decode_xx_groups_plain(chars.data(), groups, plain)) << groups;
            if (fast_ok) {
                ASSERT_EQ(0, std::memcmp(fast, plain, 3 * groups)) << groups;
            }
        }
    }
}

// dezarnx's uuencode rule with the check mode of the file under way.
auto uu_rule(dezarnx::UuCheckMode& mode) {
    return [&mode](const char* line, std::size_t length, unsigned char* out) {
        return dezarnx::decode_uu_line(line, length, out, mode);
    };
}

// A file framed as uuencode, read the way the scanner reads an input, through pieces cut
// from large blocks: the bytes of its body lines, and everything else as passed through.
struct Scanned {
    std::string bytes;
    std::string passed;
    Family family = Family::undecided;
    int refused = 0;
};

Scanned scan(const std::string& input) {
    testing_support::ScratchDir dir;
    testing_support::write_file(dir / "in", input);
    const int fd = ::open((dir / "in").c_str(), O_RDONLY);
    auto block = std::make_unique<char[]>(dezarnx::input_block_size);
    dezarnx::PieceReader reader(fd, block.get(), dezarnx::input_block_size);
    Scanned s;
    dezarnx::UuCheckMode uu_check_mode = dezarnx::UuCheckMode::undecided;
    bool in_file = false, at_line_start = true;
    text::Piece cut;
    while (reader.next(cut) == dezarnx::PieceReader::Result::piece) {
        const char* piece = cut.bytes.data();
        const std::size_t length = cut.bytes.size();
        std::string_view line(piece, length);
        const bool whole = at_line_start && line.ends_with('\n');
        at_line_start = line.ends_with('\n');
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        const std::optional<dezarnx::FileHeader> header = dezarnx::parse_header(line);
        int n = -1;
        if (whole && header && header->type == dezarnx::DecodeType::uuencode) {
            in_file = true;
            s.family = Family::undecided;
            uu_check_mode = dezarnx::UuCheckMode::undecided;
        } else if (whole && line == "end") {
            in_file = false;
        } else if (in_file && whole) {
            unsigned char out[dezarnx::decoded_line_size];
            n = xxencode::decode_uu_or_xx_line(s.family, uu_rule(uu_check_mode), line.data(), line.size(), out);
            if (n > 0) s.bytes.append(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
            if (n < 0) ++s.refused;
        }
        if (n < 0) s.passed.append(piece, length);
    }
    ::close(fd);
    return s;
}

testing_support::RunOptions in(const testing_support::ScratchDir& dir) {
    testing_support::RunOptions options;
    options.cwd = dir.path();
    return options;
}

TEST(XxFile, RoundTripsOfEdgeSizesInAMail) {
    // 3000 lines of 61 bytes and more cross the 128 KiB read block.
    for (std::size_t size : {0u, 1u, 44u, 45u, 46u, 47u, 135000u, 140000u}) {
        for (const char* eol : {"\n", "\r\n"}) {
            const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
            const std::string before = std::string("From: someone\n\nHere it is:") + eol;
            const std::string frame = std::string("begin 644 x.bin") + eol;
            const std::string after = std::string("end") + eol + "-- " + eol + "bye" + eol;
            const std::string body = xx_plain::encode(bytes, eol);
            const Scanned s = scan(before + frame + body + after);
            EXPECT_EQ(s.bytes, bytes) << size;
            EXPECT_EQ(s.family, Family::xxencode) << size;
            EXPECT_EQ(s.refused, 0) << size;
            EXPECT_EQ(s.passed, before + frame + after) << size;
            if (size >= 45) {
                EXPECT_EQ(body[0], 'h');
            }
        }
    }
}

TEST(XxFile, ThePeersXxTextDecodes) {
    if (::access("/usr/bin/uuenview", X_OK) != 0) GTEST_SKIP() << "uuenview (Debian: uudeview) is not installed";
    testing_support::ScratchDir dir;
    const std::string bytes = random_bytes(10000, 3);
    testing_support::write_file(dir / "peer.bin", bytes);
    const auto r = testing_support::run({"/usr/bin/uuenview", "-x", "peer.bin"}, in(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    const Scanned s = scan(r.out);
    EXPECT_EQ(s.family, Family::xxencode);
    EXPECT_EQ(s.bytes, bytes);
    EXPECT_EQ(s.refused, 0);
}

TEST(XxFile, TheFirstBodyLineDecidesOnceAFile) {
    testing_support::ScratchDir dir;
    const std::string bytes = random_bytes(100, 5);
    testing_support::write_file(dir / "f.bin", bytes);
    const auto uu = testing_support::run({"/usr/bin/uuencode", "f.bin", "f.bin"}, in(dir));
    ASSERT_EQ(uu.status, 0) << uu.err;
    const std::string uu_body = uu.out.substr(uu.out.find('\n') + 1, uu.out.rfind("end") - uu.out.find('\n') - 1);
    const std::string xx_body = xx_plain::encode(bytes);
    const std::string xx_line = xx_body.substr(0, xx_body.find('\n') + 1);
    const std::string uu_line = uu_body.substr(0, uu_body.find('\n') + 1);
    struct Case {
        const char* what;
        std::string body;
        Family family;
        std::string bytes;
        int refused;
    } cases[] = {
        {"uuencode from a peer", uu_body, Family::uuencode, bytes, 0},
        {"xxencode", xx_body, Family::xxencode, bytes, 0},
        {"a line refused by both decides nothing", "not a body line\n" + xx_body, Family::xxencode, bytes, 1},
        {"an xx line in a uuencode file is refused", uu_line + xx_line, Family::uuencode, bytes.substr(0, 45), 1},
        {"a uu line in an xx file is refused", xx_line + uu_line, Family::xxencode, bytes.substr(0, 45), 1},
        {"each file decides anew", uu_body + "end\nbegin 644 g\n" + xx_body, Family::xxencode, bytes + bytes, 0},
    };
    for (const Case& c : cases) {
        const Scanned s = scan("begin 644 f.bin\n" + c.body + "end\n");
        EXPECT_EQ(s.family, c.family) << c.what;
        EXPECT_EQ(s.bytes, c.bytes) << c.what;
        EXPECT_EQ(s.refused, c.refused) << c.what;
    }
}

}  // namespace
