// The fast body-line decoders against plain ones: random lines of every type, good and
// bad, give the same result, the same bytes and the same uuencode check mode.
#include "cell_lookup.hpp"
#include "line_decoder.hpp"
#include "sizes.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace dezarnx;

// The decoders as they were first written, one byte or one cell at a time, kept as the
// reference. The check mode is passed in, so that both sides keep their own.
namespace reference {

int cell_value(unsigned char lead, unsigned char trail) { return zarn::combined_lookup().value(lead, trail); }

int uu_value(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return (b >= 0x20 && b <= 0x60) || b == 'f' ? (b - 0x20) & 63 : -1;
}

bool is_sequence_letter(char c) { return c >= 'a' && c <= 'z'; }

int decode_pairs(const char* line, std::size_t length, unsigned char* out) {
    if (length % 4 != 0) return -1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    for (std::size_t i = 0; i < length / 4; ++i, p += 4) {
        int hi = cell_value(p[0], p[1]);
        int lo = cell_value(p[2], p[3]);
        if (hi < 0 || lo < 0) return -1;
        out[i] = static_cast<unsigned char>(hi * 64 + lo);
    }
    return static_cast<int>(length / 4);
}

int decode_groups(const char* line, std::size_t length, unsigned char* out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    std::size_t n = length;
    int count = 0;
    auto cell = [&](int k) { return cell_value(p[2 * k], p[2 * k + 1]); };
    for (; n >= 8; n -= 8, p += 8) {
        int a = cell(0), b = cell(1), c = cell(2), d = cell(3);
        if (a < 0 || b < 0 || c < 0 || d < 0) return -1;
        out[count++] = static_cast<unsigned char>((a << 2) + ((b >> 4) & 3));
        out[count++] = static_cast<unsigned char>((b << 4) + ((c >> 2) & 15));
        out[count++] = static_cast<unsigned char>((c << 6) + d);
    }
    if (n == 6) {
        int a = cell(0), b = cell(1), c = cell(2);
        if (a < 0 || b < 0 || c < 0) return -1;
        out[count++] = static_cast<unsigned char>((a << 2) + (b >> 4));
        out[count++] = static_cast<unsigned char>((b << 4) + (c >> 2));
    } else if (n == 4) {
        int a = cell(0), b = cell(1);
        if (a < 0 || b < 0) return -1;
        out[count++] = static_cast<unsigned char>((a << 2) + (b >> 4));
    } else if (n != 0) {
        return -1;
    }
    return count;
}

int decode_uu_line(const char* line, std::size_t length, unsigned char* out, std::int16_t& mode) {
    std::size_t at = 0;
    auto next = [&] { return at < length ? line[at] : '\0'; };
    const int len = uu_value(next());
    if (length == 0 || len < 0) return -1;
    ++at;
    unsigned sum_bytes = 0, sum_chars = 0;
    for (int g = 0; g < (len + 2) / 3; ++g) {
        int v[4];
        for (int& x : v) {
            if (at >= length || (x = uu_value(line[at])) < 0) return -1;
            ++at;
        }
        const unsigned char bytes[3] = {
            static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4)),
            static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2)),
            static_cast<unsigned char>((v[2] << 6) | v[3]),
        };
        for (int i = 0; i < 3; ++i) {
            out[3 * g + i] = bytes[i];
            sum_bytes = (sum_bytes + bytes[i]) % 64;
        }
        sum_chars = (sum_chars + static_cast<unsigned>(v[0] + v[1] + v[2] + v[3])) % 64;
    }
    auto is_check = [&](char c) {
        return uu_value(c) >= 0 && (static_cast<unsigned>(uu_value(c)) == sum_bytes || static_cast<unsigned>(uu_value(c)) == sum_chars);
    };
    std::int16_t candidate = mode;
    if (mode == -1) {
        if (uu_value(next()) >= 0) {
            if (!is_check(next())) return -1;
            ++at;
            candidate = 1;
        } else if (is_sequence_letter(next())) {
            ++at;
            candidate = 2;
        } else {
            candidate = 0;
        }
    } else if (mode == 1) {
        if (!is_check(next())) return -1;
        ++at;
    } else if (mode == 2) {
        if (!is_sequence_letter(next())) return -1;
        ++at;
    }
    const char last = next();
    if (last != '\0' && last != '\n' && last != '\r') return -1;
    mode = candidate;
    return len;
}

}  // namespace reference

struct Random {
    std::mt19937 gen{20240601};
    unsigned pick(unsigned n) { return static_cast<unsigned>(gen() % n); }
    bool one_in(unsigned n) { return pick(n) == 0; }
};

class LineDecoderReference : public testing::Test {
protected:
    Random random;
    unsigned char decoded_line[decoded_line_size];
};

// Mostly code characters (the letter f and the grave accent among them), now and then any
// byte at all: the letters a to e, NUL, CR, LF, high bytes.
char uu_byte(Random& t, unsigned odd_one_in) {
    if (t.one_in(odd_one_in)) return static_cast<char>(t.pick(256));
    unsigned r = t.pick(67);
    return r == 65 ? 'f' : r == 66 ? '`' : static_cast<char>(0x20 + r);
}

// A uuencode line: a length character, about the groups it asks for, and a tail that may
// be a right or wrong check character, a letter, a line end or anything.
std::string random_uu_line(Random& t) {
    std::string line(1, uu_byte(t, 20));
    const int len = reference::uu_value(line[0]);
    std::size_t chars = len < 0 ? t.pick(90) : 4 * static_cast<std::size_t>((len + 2) / 3);
    if (t.one_in(10)) {
        const std::size_t change = t.pick(5);  // two characters fewer to two more
        chars = chars + change >= 2 ? chars + change - 2 : 0;
    }
    const unsigned odd = 1 + t.pick(3) * 200;  // some lines hold no odd byte at all
    for (std::size_t i = 0; i < chars; ++i) line += uu_byte(t, odd);
    switch (t.pick(6)) {
    case 0: break;
    case 1: line += uu_byte(t, 10); break;
    case 2: line += static_cast<char>('a' + t.pick(26)); break;
    case 3: {
        // The check character of one of the two sums, when the line is whole.
        std::int16_t mode = 0;
        unsigned char bytes[decoded_line_size];
        if (reference::decode_uu_line(line.data(), line.size(), bytes, mode) >= 0) {
            unsigned sum = 0;
            if (t.one_in(2)) {
                for (std::size_t i = 0; i < 3 * ((static_cast<std::size_t>(len) + 2) / 3); ++i) sum += bytes[i];
            } else {
                for (std::size_t i = 1; i < line.size(); ++i) sum += static_cast<unsigned>(reference::uu_value(line[i]));
            }
            line += static_cast<char>(0x20 + (sum & 63) + (sum % 64 == 0 && t.one_in(2) ? 0x40 : 0));
        }
        break;
    }
    default: break;
    }
    const std::string ends[] = {"", "\r", std::string(1, '\0'), "\n", "x"};
    line += ends[t.pick(5)];
    if (line.back() == '\0' || t.one_in(3)) line += static_cast<char>(t.pick(256));
    return line;
}

// Cells of both alphabets, the six extra kanji among them, now and then a byte or a half
// cell that is none, in a line of any length around a group.
std::string random_cell_line(Random& t) {
    std::string line;
    const unsigned cells = t.pick(48);
    const unsigned odd = 1 + t.pick(3) * 300;
    for (unsigned i = 0; i < cells; ++i) {
        if (t.one_in(odd)) {
            line += static_cast<char>(t.pick(256));
            if (t.one_in(2)) line += static_cast<char>(t.pick(256));
        } else {
            const unsigned n = t.pick(zarn::kanji_cell_count + zarn::kana_cell_count);
            line += n < zarn::kanji_cell_count ? testing_support::kanji(static_cast<int>(n))
                                               : testing_support::kana(static_cast<int>(n - zarn::kanji_cell_count));
        }
    }
    if (t.one_in(8) && !line.empty()) line.pop_back();
    return line;
}

TEST_F(LineDecoderReference, UuencodeLinesInFilesOfEveryCheckMode) {
    for (int file = 0; file < 4000; ++file) {
        std::int16_t expected_mode = -1;
        UuCheckMode uu_check_mode = UuCheckMode::undecided;
        for (int n = 0; n < 30; ++n) {
            const std::string line = random_uu_line(random);
            // The line alone in a buffer of its size: a read past it is caught by the
            // address sanitizer.
            const std::vector<char> exact(line.begin(), line.end());
            unsigned char expected[decoded_line_size];
            const int want = reference::decode_uu_line(exact.data(), exact.size(), expected, expected_mode);
            const int got = xdecode(DecodeType::uuencode, exact.data(), exact.size(), decoded_line, uu_check_mode);
            ASSERT_EQ(got, want) << testing::PrintToString(line);
            ASSERT_EQ(static_cast<std::int16_t>(uu_check_mode), expected_mode) << testing::PrintToString(line);
            if (got > 0) {
                ASSERT_EQ(std::memcmp(decoded_line, expected, static_cast<std::size_t>(got)), 0) << testing::PrintToString(line);
            }
        }
    }
}

TEST_F(LineDecoderReference, CellLinesOfBothTypes) {
    for (int n = 0; n < 100000; ++n) {
        const std::string line = random_cell_line(random);
        const std::vector<char> exact(line.begin(), line.end());
        for (DecodeType type : {DecodeType::pairs, DecodeType::groups}) {
            unsigned char expected[decoded_line_size];
            const int want = type == DecodeType::pairs ? reference::decode_pairs(exact.data(), exact.size(), expected)
                                                       : reference::decode_groups(exact.data(), exact.size(), expected);
            UuCheckMode unused = UuCheckMode::undecided;
            const int got = xdecode(type, exact.data(), exact.size(), decoded_line, unused);
            const int t = static_cast<int>(type);
            ASSERT_EQ(got, want) << t << " " << testing::PrintToString(line);
            if (got > 0) {
                ASSERT_EQ(std::memcmp(decoded_line, expected, static_cast<std::size_t>(got)), 0) << t << " " << testing::PrintToString(line);
            }
        }
    }
}

}  // namespace
