// xdecode on any body line of each type, against the rules done the plain way: a linear
// search of the alphabets for each cell, uuencode by its code characters and trailing marks.
#include "alphabets.hpp"
#include "cell_lookup.hpp"
#include "fuzz_support.hpp"
#include "line_decoder.hpp"
#include "sizes.hpp"

#include <cstring>
#include <memory>
#include <string>

namespace {

using Bytes = std::string;

// Kanji cells 0 to 69 and kana cells 0 to 63.
int plain_cell(const Bytes& line, std::size_t at) {
    auto is = [&](const zarn::Cell& c) {
        return c.lead == static_cast<unsigned char>(line.at(at)) && c.trail == static_cast<unsigned char>(line.at(at + 1));
    };
    for (std::size_t v = 0; v < zarn::kanji_alphabet.size(); ++v) {
        if (is(zarn::kanji_alphabet[v])) return static_cast<int>(v);
    }
    for (std::size_t v = 0; v < zarn::kana_alphabet.size(); ++v) {
        if (is(zarn::kana_alphabet[v])) return static_cast<int>(v);
    }
    return -1;
}

// Two cells to a byte; the line's length must be a multiple of four.
int plain_pairs(const Bytes& line, Bytes& out) {
    if (line.size() % 4 != 0) return -1;
    for (std::size_t p = 0; p < line.size(); p += 4) {
        int hi = plain_cell(line, p), lo = plain_cell(line, p + 2);
        if (hi < 0 || lo < 0) return -1;
        out += static_cast<char>((hi * 64 + lo) % 256);
    }
    return static_cast<int>(out.size());
}

// Four cells to three bytes, a last group of three or two cells to two or one, unmasked.
int plain_groups(const Bytes& line, Bytes& out) {
    std::size_t n = line.size(), p = 0;
    int c[4];
    auto cells = [&](std::size_t k) {
        for (std::size_t i = 0; i < k; ++i) {
            if ((c[i] = plain_cell(line, p + 2 * i)) < 0) return false;
        }
        p += 2 * k;
        return true;
    };
    for (; n >= 8; n -= 8) {
        if (!cells(4)) return -1;
        out += static_cast<char>((c[0] << 2) + ((c[1] >> 4) & 3));
        out += static_cast<char>((c[1] << 4) + ((c[2] >> 2) & 15));
        out += static_cast<char>((c[2] << 6) + c[3]);
    }
    if (n == 6) {
        if (!cells(3)) return -1;
        out += static_cast<char>((c[0] << 2) + (c[1] >> 4));
        out += static_cast<char>((c[1] << 4) + (c[2] >> 2));
    } else if (n == 4) {
        if (!cells(2)) return -1;
        out += static_cast<char>((c[0] << 2) + (c[1] >> 4));
    } else if (n != 0) {
        return -1;
    }
    return static_cast<int>(out.size());
}

// A code character is 0x20 to 0x60 or 'f'; the byte past the line reads as NUL.
int uu_value(const Bytes& line, std::size_t at) {
    unsigned char b = at < line.size() ? static_cast<unsigned char>(line[at]) : 0;
    return (b >= 0x20 && b <= 0x60) || b == 'f' ? (b - 0x20) & 0x3F : -1;
}

int plain_uu(const Bytes& line, Bytes& out, std::int16_t& mode) {
    const int len = uu_value(line, 0);
    if (len < 0) return -1;
    const std::size_t groups = static_cast<std::size_t>(len + 2) / 3;
    unsigned sum_bytes = 0, sum_chars = 0;
    std::size_t p = 1;
    for (std::size_t g = 0; g < groups; ++g, p += 4) {
        int v[4];
        for (std::size_t i = 0; i < 4; ++i) {
            if ((v[i] = uu_value(line, p + i)) < 0) return -1;
            sum_chars += static_cast<unsigned>(v[i]);
        }
        const unsigned char b[3] = {static_cast<unsigned char>(v[0] << 2 | v[1] >> 4),
                                    static_cast<unsigned char>(v[1] << 4 | v[2] >> 2),
                                    static_cast<unsigned char>(v[2] << 6 | v[3])};
        for (unsigned char x : b) {
            out += static_cast<char>(x);
            sum_bytes += x;
        }
    }
    auto byte_at = [&](std::size_t at) { return at < line.size() ? line[at] : '\0'; };
    auto is_check = [&](std::size_t at) {
        int v = uu_value(line, at);
        return v >= 0 && (static_cast<unsigned>(v) == sum_bytes % 64 || static_cast<unsigned>(v) == sum_chars % 64);
    };
    auto is_letter = [&](std::size_t at) { return byte_at(at) >= 'a' && byte_at(at) <= 'z'; };
    std::int16_t candidate = mode;
    if (mode == -1) {
        if (uu_value(line, p) >= 0) {
            if (!is_check(p)) return -1;
            ++p;
            candidate = 1;
        } else if (is_letter(p)) {
            ++p;
            candidate = 2;
        } else {
            candidate = 0;
        }
    } else if (mode == 1) {
        if (!is_check(p++)) return -1;
    } else if (mode == 2) {
        if (!is_letter(p++)) return -1;
    }
    const char last = byte_at(p);
    if (last != '\0' && last != '\n' && last != '\r') return -1;
    mode = candidate;
    out.resize(static_cast<std::size_t>(len));
    return len;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte: the decode type and the trailing mark already chosen; the rest is
    // the line as the scanner hands it over (at most 255 bytes, its line end removed).
    using dezarnx::DecodeType;
    const auto type = static_cast<DecodeType>(1 + (data[0] & 3) % 3);
    const std::int16_t mode = static_cast<std::int16_t>(((data[0] >> 2) & 3) - 1);
    const Bytes line(reinterpret_cast<const char*>(data) + 1, std::min<std::size_t>(size - 1, dezarnx::max_piece));

    Bytes expected;
    std::int16_t expected_mode = mode;
    const int plain = type == DecodeType::uuencode ? plain_uu(line, expected, expected_mode)
                      : type == DecodeType::pairs  ? plain_pairs(line, expected)
                                                   : plain_groups(line, expected);
    // Exactly the buffer the scanner gives, so that a byte stored past it is seen.
    auto out = std::make_unique<unsigned char[]>(dezarnx::decoded_line_size);
    auto uu_check_mode = static_cast<dezarnx::UuCheckMode>(mode);
    const int n = dezarnx::xdecode(type, line.data(), line.size(), out.get(), uu_check_mode);
    fuzzing::require(n == plain, "xdecode gives as many bytes as the plain rules, or refuses the line as they do");
    if (n >= 0) {
        fuzzing::require(Bytes(reinterpret_cast<const char*>(out.get()), static_cast<std::size_t>(n)) == expected,
                         "xdecode gives the bytes of the plain rules");
    }
    fuzzing::require(static_cast<std::int16_t>(uu_check_mode) == (n >= 0 ? expected_mode : mode),
                     "the trailing mark is decided as the plain rules do");
    // The zarn rules over cells already looked up (as re-encoded lines come) give the same.
    if (type != DecodeType::uuencode && line.size() % 2 == 0) {
        std::int8_t values[128];
        for (std::size_t i = 0; i < line.size() / 2; ++i)
            values[i] = static_cast<std::int8_t>(zarn::combined_lookup().value(static_cast<unsigned char>(line[2 * i]),
                                                                              static_cast<unsigned char>(line[2 * i + 1])));
        auto again = std::make_unique<unsigned char[]>(dezarnx::decoded_line_size);
        const int m = dezarnx::decode_cell_values(type, values, line.size() / 2, again.get());
        fuzzing::require(m == n && (n < 0 || std::memcmp(again.get(), out.get(), static_cast<std::size_t>(n)) == 0),
                         "the rules over cell values agree with xdecode");
    }
    return 0;
}
