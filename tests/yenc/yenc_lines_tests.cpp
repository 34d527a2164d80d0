// The keyword lines read into their fields, and the data decoder against a plain model
// that decodes a whole line at once, with the line cut into pieces anywhere; the CRC-32.
#include "crc32.hpp"
#include "data_lines.hpp"
#include "keyword_lines.hpp"
#include "yenc_plain_rules.hpp"
#include "yenc_support.hpp"

#include "processor_paths.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

using yenc::Field;

std::string shown(const Field& f) { return f.present() ? std::to_string(f.value) : f.unreadable() ? "?" : "-"; }

TEST(YencKeywordLines, HeaderFields) {
    struct Case {
        const char* line;
        const char* fields;   // size part total begin end [name]
    } cases[] = {
        {"=ybegin line=128 size=123 name=a b.bin", "123 0 0 - - [a b.bin]"},
        {"=ybegin part=2 total=3 line=128 size=123 name=x  \t\x01", "123 2 3 - - [x]"},
        {"=ybegin part=2 line=128 size=123 name=x =ypart begin=10 end=20", "123 2 0 10 20 [x]"},
        {"=ybegin\tsize=1\tname=   x", "1 0 0 - - [x]"},
        {"=ybegin size=5 size=7 name=first wins", "5 0 0 - - [first wins]"},
        {"=ybegin size=5 name=x size=7 =ypart begin=1 end=y", "5 0 0 1 ? [x size=7]"},
        {"=ybegin size=5 filename=y name=name=z", "5 0 0 - - [name=z]"},
        {"=ybegin size=18446744073709551615 name=x", "refused"},
        {"=ybegin size=9223372036854775807 name=x", "9223372036854775807 0 0 - - [x]"},
        {"=ybegin size=5 part=4294967295 name=x", "5 4294967295 0 - - [x]"},
    };
    for (const Case& c : cases) {
        yenc::HeaderLine h;
        std::string got = "refused";
        if (yenc::read_header(c.line, h)) {
            got = std::to_string(h.size) + " " + std::to_string(h.part) + " " + std::to_string(h.total) + " " + shown(h.begin) + " " +
                  shown(h.end) + " [" + std::string(h.name) + "]";
        }
        EXPECT_EQ(got, c.fields) << c.line;
    }
}

TEST(YencKeywordLines, PartAndTrailerFields) {
    EXPECT_EQ(yenc::keyword_of("=yend"), yenc::Keyword::trailer);
    EXPECT_EQ(yenc::keyword_of("=yendx size=1"), yenc::Keyword::none);
    EXPECT_EQ(yenc::keyword_of("=ypart"), yenc::Keyword::none);
    EXPECT_EQ(yenc::keyword_of(" =ybegin size=1 name=x"), yenc::Keyword::none);
    const yenc::PartLine p = yenc::read_part("=ypart begin=1 end=2x");
    EXPECT_EQ(shown(p.begin) + " " + shown(p.end), "1 ?");
    const yenc::TrailerLine t = yenc::read_trailer("=yend size=10 part=3 pcrc32=AbCdEf01 crc32=123456789");
    EXPECT_EQ(shown(t.size) + " " + shown(t.part) + " " + shown(t.part_crc) + " " + shown(t.file_crc),
              "10 3 " + std::to_string(0xABCDEF01u) + " ?");
    EXPECT_EQ(shown(yenc::read_trailer("=yend crc32=0").file_crc), "0");
}

TEST(YencDataLines, AgreeWithThePlainModelCutAnywhere) {
    std::mt19937 random(1);
    const std::string some = "==..\r\n\tab\0\xFF";
    // The paths its kernels are written for.
    for (simd::Path path : testing_support::processor_paths()) {
        yenc::DataDecoder decoder(path);
        for (int i = 0; i < 50000; ++i) {
            // Lines thick with escapes, dots and line ends; and lines as encoders write
            // them, with an escape now and then, no line end inside and no escaped escape.
            std::string line(random() % 300, '\0');
            const bool as_written = i % 2 == 0;
            for (std::size_t k = 0; k < line.size(); ++k) {
                char& c = line[k];
                c = !as_written && random() % 3 == 0 ? some[random() % some.size()] : static_cast<char>(random());
                if (as_written && (c == '\r' || c == '\n' || (c == '=' && k > 0 && line[k - 1] == '='))) c = 'a';
            }
            if (random() % 2 == 0) line += random() % 2 == 0 ? "\r\n" : "\n";
            // Cut into pieces at random places, the first of two bytes at least (as the
            // scanner cuts), each decoded into a buffer of exactly its size.
            std::string got;
            for (std::size_t at = 0; at < line.size() || at == 0;) {
                const std::size_t n = std::min<std::size_t>(line.size() - at, (at == 0 ? 2 : 1) + random() % (i % 4 == 1 ? 100 : 40));
                std::unique_ptr<unsigned char[]> out(new unsigned char[n]);
                got.append(reinterpret_cast<char*>(out.get()), decoder.decode(line.data() + at, n, at == 0, out.get()));
                at += n;
                if (n == 0) break;
            }
            ASSERT_EQ(got, yenc_plain::decode(line)) << i << " " << testing_support::path_name(path);
        }
    }
}

}  // namespace

namespace {

// The CRC-32 of runs of bytes, and of two runs put together, against the bitwise rule:
// the check value, runs cut anywhere, and second runs of 0 bytes to a few megabytes.
TEST(YencCrc32, OfRunsAndOfTwoPutTogether) {
    const auto crc = [](const std::string& s) {
        return yenc::crc32(0, reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    EXPECT_EQ(crc("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc(""), 0u);
    std::mt19937 random(3);
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{3} << 20}) {
        std::string bytes(size + 100, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::uint32_t whole = yenc_testing::plain_crc32(bytes);
        EXPECT_EQ(crc(bytes), whole) << size;
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{100}, bytes.size()}) {
            const std::string first = bytes.substr(0, cut), second = bytes.substr(cut);
            EXPECT_EQ(yenc::crc32_combine(crc(first), crc(second), second.size()), whole) << size << " cut at " << cut;
            const std::uint32_t going_on = yenc::crc32(crc(first), reinterpret_cast<const unsigned char*>(second.data()), second.size());
            EXPECT_EQ(going_on, whole) << size << " cut at " << cut;
        }
    }
}

}  // namespace
