// xxencode lines: the decoder against a reference encoder and a plain decoder written
// here from the rules, and the choice between uuencode and xxencode made by a file's
// first body line (tests/xxencode/xx_dezarnx_tests.cpp reads whole files as dezarnx does).
#include "xx_line_decoder.hpp"
#include "xx_plain_rules.hpp"

#include "texts.hpp"
#include "uu_line_decoder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using xxencode::Family;

// decode_xx_line on the line held in a buffer of exactly its size, so that a read past
// it is caught under the address sanitizer; the bytes, or "refused".
std::string decoded(const std::string& line) {
    auto held = std::make_unique<char[]>(line.size() + 1);
    std::copy(line.begin(), line.end(), held.get());
    unsigned char out[xxencode::out_room];
    const int n = xxencode::decode_xx_line(held.get(), line.size(), out);
    // The count returned sets the length, so NUL bytes in the result are kept and padding decoded
    // from the last group is left out. A negative count is a refusal, while 0 gives an empty
    // string.
    return n < 0 ? "refused" : std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

// Traced for "-EE++": '-' is 1, so one byte and one group follow; 'E' is 16, and 16 << 2 | 16 >> 4
// is 65, 'A'. With "-EEzz" only the second and third bytes of the group change, and the length 1
// drops them.
TEST(XxLine, AcceptsTheFramingAndRefusesAnythingElse) {
    // 61 characters are the length character and 15 groups of four, which cuts off the line end
    // and the closing "+" line.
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
    // The seed is fixed, so a failing line turns up again on the next run.
    std::mt19937 random(17);
    const std::string_view abc = xxencode::alphabet;
    for (int i = 0; i < 200000; ++i) {
        // A well-formed line of any length, then now and then one byte changed, cut or added.
        const int n = static_cast<int>(random() % 64);
        std::string line(1, abc[static_cast<std::size_t>(n)]);
        // The group count is rounded up: n = 1 gives 4 characters, n = 45 gives 60 and n = 63
        // gives 84.
        for (int k = 0; k < (n + 2) / 3 * 4; ++k) line += abc[random() % 64];
        switch (random() % 4) {
        // The line holds at least its length character here, so the remainder is never taken by
        // zero.
        case 0: line[random() % line.size()] = static_cast<char>(random()); break;
        // The new length runs from 0 to the full size, so the cut may leave an empty line or
        // change nothing.
        case 1: line.resize(random() % (line.size() + 1)); break;
        case 2: line += static_cast<char>(random()); break;
        default: break;
        }
        // It has to start empty for each line, because the plain decoder appends its groups and
        // then cuts the string to the line's length.
        std::string expected;
        const int plain = xx_plain::decode(line, expected);
        // The sign of the count is tested first, since a refusal in a later group leaves the bytes
        // of earlier groups in expected.
        ASSERT_EQ(decoded(line), plain < 0 ? "refused" : expected) << line;
    }
}

// The lines of one file, each as the scanner hands it over: what each gives (its bytes or
// "refused") and the family the file is taken for.
struct Read {
    std::vector<std::string> lines;
    Family family;
};

Read read_file_lines(const std::vector<std::string>& body) {
    Read r{{}, Family::undecided};
    uuencode::UuCheckMode uu_check_mode = uuencode::UuCheckMode::undecided;
    auto uu_rule = [&uu_check_mode](const char* line, std::size_t length, unsigned char* out) {
        return uuencode::decode_uu_line(line, length, out, uu_check_mode);
    };
    for (const std::string& line : body) {
        unsigned char out[xxencode::out_room];
        const int n = xxencode::decode_uu_or_xx_line(r.family, uu_rule, line.data(), line.size(), out);
        r.lines.push_back(n < 0 ? "refused" : std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n)));
    }
    return r;
}

TEST(XxFamily, TheFirstLineEitherRuleTakesDecidesAndOnlyThatRuleCountsAfter) {
    const std::string a45(45, 'a');
    const std::string uu = testing_support::uu_line(a45), xx = xx_plain::encode(a45).substr(0, 61);
    // "5$%`" is a uuencode line of one byte with a check character; "-EE++" one of xx.
    struct Case {
        const char* what;
        std::vector<std::string> body;
        Family family;
        std::vector<std::string> results;
    } cases[] = {
        {"uuencode", {uu, "`"}, Family::uuencode, {a45, ""}},
        {"xxencode", {xx, "+"}, Family::xxencode, {a45, ""}},
        {"a line refused by both decides nothing", {"not a body line", xx}, Family::xxencode, {"refused", a45}},
        {"an xx line in a uuencode file is refused", {uu, xx}, Family::uuencode, {a45, "refused"}},
        {"a uu line in an xx file is refused", {xx, uu}, Family::xxencode, {a45, "refused"}},
        {"the zero-length line of each is the other's refusal", {"`", "+"}, Family::uuencode, {"", "refused"}},
        // "!80``" is "a"; the check character A is the sum of its bytes.
        {"the uuencode rule keeps the file's check mode", {"!80``A", "``", "!80``"}, Family::uuencode, {"a", "", "refused"}},
    };
    for (const Case& c : cases) {
        const Read r = read_file_lines(c.body);
        EXPECT_EQ(r.family, c.family) << c.what;
        EXPECT_EQ(r.lines, c.results) << c.what;
    }
}

}  // namespace
