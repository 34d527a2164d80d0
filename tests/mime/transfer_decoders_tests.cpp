// The streaming transfer decoders: what each rule does, and the fast decoders against
// plain ones on random text cut into random pieces.
#include "transfer_decoder_models.hpp"
#include "transfer_decoders.hpp"

#include "processor_paths.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using mime::Base64Decoder;
using mime::QuotedPrintableDecoder;

// The text through a decoder in pieces of the given sizes (the last one takes the rest),
// then its end.
std::string base64_in_pieces(const std::string& text, const std::vector<std::size_t>& sizes = {}) {
    // One decoder takes all the pieces, so characters of a quantum cut in two must be held from
    // one call to the next.
    Base64Decoder decoder;
    std::string out;
    std::size_t at = 0;
    auto feed = [&](std::size_t n) {
        // Exactly the room asked for, so that a byte stored past it is seen.
        std::vector<unsigned char> room(Base64Decoder::room_for(n));
        const std::size_t got = decoder.decode(text.data() + at, n, room.data());
        out.append(reinterpret_cast<const char*>(room.data()), got);
        at += n;
    };
    // A size larger than what is left is cut down, to 0 if need be, so a list of sizes may run
    // past the text.
    for (std::size_t n : sizes) feed(std::min(n, text.size() - at));
    feed(text.size() - at);
    // Two bytes are enough: at the end at most three characters of a quantum are left, and these
    // make two bytes.
    unsigned char last[2];
    // finish fills last before append reads it, because arguments are evaluated before the call is
    // entered.
    out.append(reinterpret_cast<const char*>(last), decoder.finish(last));
    return out;
}

// s n times, then the rest: the long lines of the kernels' blocks.
std::string repeated(const char* s, int n, const char* rest = "") {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    out += rest;
    return out;
}

// Has the same fields as mime::models::QpLine but is a separate type, so the tests compare the two
// field by field.
struct QpLine {
    std::string bytes;
    bool soft;
};

QpLine quoted_printable_in_pieces(simd::Path path, const std::string& line, const std::vector<std::size_t>& sizes = {}) {
    QuotedPrintableDecoder decoder(path);
    QpLine out{"", false};
    std::size_t at = 0;
    auto feed = [&](std::size_t n, bool last) {
        std::vector<unsigned char> room(QuotedPrintableDecoder::room_for(n));
        // The decoder reports a soft break through the reference to out.soft, which starts as
        // false.
        const std::size_t got = decoder.decode(line.data() + at, n, last, room.data(), out.soft);
        out.bytes.append(reinterpret_cast<const char*>(room.data()), got);
        at += n;
    };
    for (std::size_t n : sizes) feed(std::min(n, line.size() - at), false);
    // Only this call says that the line ends, and it is made even when no bytes are left. Blanks
    // or an '=' at the end of an earlier piece cannot be settled before it, as text might still
    // follow.
    feed(line.size() - at, true);
    return out;
}

TEST(Base64Decoder, Rules) {
    struct Case {
        const char* what;
        std::string text;
        std::string bytes;
    };
    // An '=' counts as padding only after two or three characters of a quantum. In "=Y=WJj" the
    // two stand after none and after one, so they are skipped and YWJj remains, which is "abc"; in
    // "YQ==YWJj" the first stands after two and ends the data.
    const Case cases[] = {
        {"empty", "", ""},
        {"one quantum", "YWJj", "abc"},
        {"padding of one and of two", "YWJjZA==", "abcd"},
        {"one padding", "YWJjZGU=", "abcde"},
        {"line ends and blanks skipped", "YW\r\nJj ZA\t==\r\n", "abcd"},
        {"garbage skipped", "Y!W*J\x80j\x01-_", "abc"},
        {"the padding ends the data", "YQ==YWJj", "a"},
        {"lines after the padding are no data", "YWI=\r\nYWJjZGVm\r\n", "ab"},
        {"= where no padding can stand is skipped", "=Y=WJj", "abc"},
        {"no padding: two and three characters left", "YWJjZA", "abcd"},
        {"no padding: three characters", "YWJjZGU", "abcde"},
        {"a single character left gives nothing", "YWJjZ", "abc"},
        {"all 64 values", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
         std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3"
         "\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf", 48)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64_in_pieces(c.text), c.bytes) << c.what;
        // The model is held to the same table, since the random test further down relies on it for
        // the expected bytes.
        EXPECT_EQ(mime::models::base64(c.text), c.bytes) << c.what << " (model)";
        // Cut at every place, the quantum under way carried across.
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut)
            EXPECT_EQ(base64_in_pieces(c.text, {cut}), c.bytes) << c.what << " cut at " << cut;
    }
}

TEST(Base64Decoder, OneLineOfMegabytesInPieces) {
    const std::string bytes = testing_support::random_bytes(3 << 20, 7);
    // 3145728 bytes divide by 3, so the text is 4194304 characters without padding, and the 0
    // leaves out line ends.
    const std::string text = mime::models::base64_encode(bytes, 0);
    // 255 is 3 more than a multiple of 4, so the pieces start at changing places within a quantum.
    // There are 16448 of them, and the last 64 characters go in with the final feed.
    std::vector<std::size_t> pieces(text.size() / 255, 255);
    EXPECT_EQ(base64_in_pieces(text, pieces), bytes);
}

// A line whole, as the model takes it, and cut at every place.
void check_quoted_printable(simd::Path path, const char* what, const std::string& line, const std::string& bytes, bool soft) {
    const QpLine whole = quoted_printable_in_pieces(path, line);
    EXPECT_EQ(whole.bytes, bytes) << what;
    EXPECT_EQ(whole.soft, soft) << what;
    const mime::models::QpLine model = mime::models::quoted_printable_line(line);
    EXPECT_EQ(model.bytes, bytes) << what << " (model)";
    EXPECT_EQ(model.soft, soft) << what << " (model)";
    // Both ends are included: cut 0 makes the first piece empty, and a cut at the line's length
    // leaves an empty last piece that still has to end the line.
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
        const QpLine cut_line = quoted_printable_in_pieces(path, line, {cut});
        EXPECT_EQ(cut_line.bytes, bytes) << what << " cut at " << cut;
        EXPECT_EQ(cut_line.soft, soft) << what << " cut at " << cut;
    }
}

TEST(QuotedPrintableDecoder, Rules) {
    struct Case {
        const char* what;
        std::string line;
        std::string bytes;
        bool soft;
    };
    // For the long runs of blanks the count dropped is (run - 1) % 256 + 1: of 600 blanks 88 go
    // and 512 stay, of 300 blanks 44 go and 256 stay. In the case across blocks an escape starts
    // at byte 15 and another at byte 30, so the block ends at 16 and 32 fall inside them.
    const Case cases[] = {
        {"plain text", "Hello, world", "Hello, world", false},
        {"escapes in either case", "=3D=3d=e9=0D=0A=00", std::string("==\xe9\r\n\0", 6), false},
        {"soft break", "abc=", "abc", true},
        {"soft break with blanks after it", "abc= \t ", "abc", true},
        {"blanks at the line end go", "abc \t ", "abc", false},
        {"blanks inside stay", "a \tb", "a \tb", false},
        {"blanks before a soft break stay", "a  =", "a  ", true},
        {"= and no hex digit", "a=G1b", "a=G1b", false},
        {"= and one hex digit", "a=4xb", "a=4xb", false},
        {"= and one hex digit at the line end", "a=4", "a=4", false},
        {"= and one hex digit, then blanks", "a=4  ", "a=4", false},
        {"= then a blank, then text", "a= b", "a= b", false},
        {"== then an escape", "==41", "=A", false},
        {"an = kept before a soft break", "a==", "a=", true},
        {"8-bit and control bytes as they stand", "\x83\x5c\x01\r", "\x83\x5c\x01\r", false},
        {"a long run of blanks before text", std::string(600, ' ') + "x", std::string(600, ' ') + "x", false},
        {"a long run of blanks at the end: only the last held ones go", "x" + std::string(600, ' '),
         "x" + std::string(512, ' '), false},
        {"= and a long run of blanks is no soft break", "x=" + std::string(300, ' '), "x=" + std::string(256, ' '),
         false},
        // Where the kernels' blocks of sixteen bytes and their last bytes meet.
        {"escapes across blocks", repeated("=4a", 13, "=4"), repeated("J", 13, "=4"), false},
        {"blanks inside a long line, and at a block's end", "abcdefghijklmno pqrstuvwxyz0123  456789ABCDEF\tG",
         "abcdefghijklmno pqrstuvwxyz0123  456789ABCDEF\tG", false},
        {"blanks that end a long line go", repeated("=41", 6, "xyz \t"), repeated("A", 6, "xyz"), false},
        {"a soft break after a long line", "abcdefghijklmnopqrstuvwxyz0123456789=", "abcdefghijklmnopqrstuvwxyz0123456789", true},
        {"a broken escape among whole ones", repeated("=C3", 7, "=G3=c3=c3=c3=c3=c3=c3=c3"),
         repeated("\xc3", 7, "=G3\xc3\xc3\xc3\xc3\xc3\xc3\xc3"), false},
    };
    // The same table runs on each path given, and the trace names the path when a check fails.
    for (simd::Path path : testing_support::processor_paths(simd::Path::ssse3)) {
        SCOPED_TRACE(testing_support::path_name(path));
        for (const Case& c : cases) check_quoted_printable(path, c.what, c.line, c.bytes, c.soft);
    }
}

// Random text of the bytes that matter to each rule, cut into random pieces.
std::vector<std::size_t> random_cuts(std::mt19937& random, std::size_t length) {
    std::vector<std::size_t> sizes;
    for (std::size_t left = length; left > 0;) {
        // Sizes run from 0 to 39. A 0 adds an empty piece and leaves the rest as it was, so
        // decoders meet empty pieces in the middle too.
        std::size_t n = std::min<std::size_t>(left, random() % 40);
        sizes.push_back(n);
        left -= n;
    }
    return sizes;
}

std::string random_text(std::mt19937& random, const std::string& alphabet, std::size_t max_length) {
    // The length is 0 to max_length, both included, so empty texts come up as well.
    std::string s(random() % (max_length + 1), ' ');
    // A character that stands several times in the alphabet is drawn that much more often.
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    return s;
}

TEST(Base64Decoder, AgreesWithThePlainRule) {
    // The seed is fixed and the standard defines the sequence of mt19937, so each run draws the
    // same numbers.
    std::mt19937 random(1);
    // After the 64 values come a few of them again, then line ends, a blank, '=' and two bytes
    // outside the alphabet. '=' stands only once, as one at a padding place makes the rest of the
    // text count for nothing.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/+/AQgw\r\n =!\x80";
    for (int i = 0; i < 20000; ++i) {
        const std::string text = random_text(random, alphabet, 200);
        ASSERT_EQ(base64_in_pieces(text, random_cuts(random, text.size())), mime::models::base64(text)) << text;
    }
}

TEST(QuotedPrintableDecoder, AgreesWithThePlainRule) {
    std::mt19937 random(2);
    // Five of the 35 characters are '=' and 22 are hex digits, so whole, broken and doubled
    // escapes are all common. There is no LF, because the decoder and the model take a line with
    // its end removed.
    const std::string alphabet = "=====0123456789ABCDEFabcdefGgx  \t\r\x83";
    const std::vector<simd::Path> paths = testing_support::processor_paths(simd::Path::ssse3);
    for (int i = 0; i < 20000; ++i) {
        std::string line = random_text(random, alphabet, i % 2 == 0 ? 60 : 200);
        // About one line in eight gets a run of 200 to 599 blanks, which falls on both sides of
        // the 256 that can be held; chance alone would hardly make such a run.
        if (random() % 8 == 0) line.insert(random() % (line.size() + 1), std::string(200 + random() % 400, ' '));
        // Drawn once for each line, outside the loop over the paths, so that every path decodes
        // the same pieces.
        const std::vector<std::size_t> cuts = random_cuts(random, line.size());
        const mime::models::QpLine expected = mime::models::quoted_printable_line(line);
        for (simd::Path path : paths) {
            const QpLine got = quoted_printable_in_pieces(path, line, cuts);
            ASSERT_EQ(got.bytes, expected.bytes) << line << " " << testing_support::path_name(path);
            ASSERT_EQ(got.soft, expected.soft) << line << " " << testing_support::path_name(path);
        }
    }
}

}  // namespace
