#include "transfer_decoders.hpp"

#include "ascii.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace mime {

namespace {

constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t skipped = 0xFF;
constexpr std::uint8_t padding = 64;

// The value of each byte: 0 to 63, padding for '=', skipped for the rest.
constexpr std::array<std::uint8_t, 256> base64_values = [] {
    std::array<std::uint8_t, 256> v{};
    v.fill(skipped);
    for (std::size_t i = 0; i < base64_alphabet.size(); ++i) v[static_cast<unsigned char>(base64_alphabet[i])] = static_cast<std::uint8_t>(i);
    v['='] = padding;
    return v;
}();

// A whole quantum at a time: for each of its four places and every byte, the bits that
// character adds to the quantum's three bytes, laid out so that the word's first three
// bytes in memory are those bytes; a byte that is no character of the alphabet sets the
// mark in the fourth byte instead, which survives the OR of the four.
constexpr std::uint32_t place_byte(std::uint32_t b, int i) {
    return std::endian::native == std::endian::little ? b << (8 * i) : b << (24 - 8 * i);
}
constexpr std::uint32_t not_quantum = std::endian::native == std::endian::little ? 0x80000000u : 0x00000080u;

using QuantumTables = std::array<std::array<std::uint32_t, 256>, 4>;
constexpr QuantumTables quantum_tables = [] {
    QuantumTables t{};
    for (std::size_t place = 0; place < 4; ++place) {
        for (std::size_t c = 0; c < 256; ++c) {
            const std::uint8_t x = base64_values[c];
            if (x >= 64) {
                t[place][c] = not_quantum;
                continue;
            }
            const std::uint32_t v = static_cast<std::uint32_t>(x) << (18 - 6 * place);
            t[place][c] = place_byte(v >> 16, 0) | place_byte((v >> 8) & 0xFF, 1) | place_byte(v & 0xFF, 2);
        }
    }
    return t;
}();

#if defined(__x86_64__)
// SSSE3 is not part of every x86-64 processor: it is used where the processor has it.

// Runs of sixteen characters to their twelve bytes each (stored as sixteen), for as
// long as they are all characters of the alphabet: the bytes stored, p moved past.
[[gnu::target("ssse3")]] std::size_t decode_sixteens(const unsigned char*& p, const unsigned char* end, unsigned char* out) {
    unsigned char* q = out;
    for (; end - p >= 16; p += 16, q += 12) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // The ranges of the alphabet, each with what takes its characters to their values:
        // A-Z 0-25, a-z 26-51, 0-9 52-61, + 62, / 63. Bytes of 0x80 and more compare as
        // negative and fall in no range.
        auto within = [&](char low, char high) {
            return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(low - 1))),
                                 _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(high + 1)), x));
        };
        const __m128i upper = within('A', 'Z'), lower = within('a', 'z'), digit = within('0', '9');
        const __m128i plus = _mm_cmpeq_epi8(x, _mm_set1_epi8('+')), slash = _mm_cmpeq_epi8(x, _mm_set1_epi8('/'));
        const __m128i valid = _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
        if (_mm_movemask_epi8(valid) != 0xFFFF) break;
        const __m128i offset = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(-'A')), _mm_and_si128(lower, _mm_set1_epi8(26 - 'a'))),
            _mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(52 - '0')),
                         _mm_or_si128(_mm_and_si128(plus, _mm_set1_epi8(62 - '+')), _mm_and_si128(slash, _mm_set1_epi8(63 - '/')))));
        const __m128i values = _mm_add_epi8(x, offset);
        // Each 16-bit lane: its first value times 64 plus its second; then each 32-bit
        // lane: the quantum's 24 bits, its first value highest; then its three bytes.
        const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi16(0x0140));
        const __m128i bits = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        const __m128i bytes = _mm_shuffle_epi8(bits, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), bytes);
    }
    return static_cast<std::size_t>(q - out);
}

const bool has_ssse3 = [] {
    __builtin_cpu_init();  // this may run before the constructors of the runtime library
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

}  // namespace

std::size_t Base64Decoder::decode(const char* text, std::size_t n, unsigned char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + n;
    unsigned char* q = out;
    while (!ended_) {
        if (count_ == 0) {
#if defined(__x86_64__)
            if (has_ssse3) q += decode_sixteens(p, end, q);
#endif
            // Whole quanta standing together, as encoders write them; four bytes are
            // stored a quantum and the next one's first byte overwrites the fourth, so
            // out holds one byte more than the bytes decoded.
            for (; end - p >= 4; p += 4, q += 3) {
                const std::uint32_t w = quantum_tables[0][p[0]] | quantum_tables[1][p[1]] | quantum_tables[2][p[2]] |
                                        quantum_tables[3][p[3]];
                if (w & not_quantum) break;
                std::memcpy(q, &w, 4);
            }
        }
        if (p == end) break;
        q += decode_slowly(p, q);
    }
    return static_cast<std::size_t>(q - out);
}

// One byte of text that broke the whole quanta: a character, a padding or a byte skipped.
std::size_t Base64Decoder::decode_slowly(const unsigned char*& p, unsigned char* out) {
    const std::uint8_t x = base64_values[*p++];
    if (x == skipped) return 0;
    if (x == padding) {
        if (count_ < 2) return 0;
        return finish(out);
    }
    bits_ = bits_ << 6 | x;
    if (++count_ < 4) return 0;
    out[0] = static_cast<unsigned char>(bits_ >> 16);
    out[1] = static_cast<unsigned char>(bits_ >> 8);
    out[2] = static_cast<unsigned char>(bits_);
    bits_ = 0;
    count_ = 0;
    return 3;
}

std::size_t Base64Decoder::finish(unsigned char* out) {
    std::size_t n = 0;
    if (count_ >= 2) {
        const std::uint32_t v = bits_ << (6 * (4 - count_));
        out[n++] = static_cast<unsigned char>(v >> 16);
        if (count_ == 3) out[n++] = static_cast<unsigned char>(v >> 8);
    }
    bits_ = 0;
    count_ = 0;
    ended_ = true;
    return n;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::size_t QuotedPrintableDecoder::give_back(unsigned char* out) {
    std::size_t n = 0;
    if (escape_ != Escape::none) out[n++] = '=';
    if (escape_ == Escape::equals_digit) out[n++] = static_cast<unsigned char>(digit_);
    std::memcpy(out + n, blanks_, blank_count_);
    n += blank_count_;
    escape_ = Escape::none;
    blank_count_ = 0;
    return n;
}

std::size_t QuotedPrintableDecoder::decode(const char* text, std::size_t n, bool line_ends, unsigned char* out,
                                           bool& soft_break) {
    unsigned char* q = out;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (escape_ == Escape::equals && blank_count_ == 0 && hex_value(c) >= 0) {
            escape_ = Escape::equals_digit;
            digit_ = c;
            continue;
        }
        if (escape_ == Escape::equals_digit && hex_value(c) >= 0) {
            *q++ = static_cast<unsigned char>(hex_value(digit_) << 4 | hex_value(c));
            escape_ = Escape::none;
            continue;
        }
        if (is_blank(c)) {
            // "=" then a blank may still be a soft break; the escape's first digit not.
            if (escape_ == Escape::equals_digit || blank_count_ == max_held_blanks) q += give_back(q);
            blanks_[blank_count_++] = c;
            continue;
        }
        // Whatever was held is text: an "=" that starts no escape, blanks inside the line.
        q += give_back(q);
        if (c == '=') {
            escape_ = Escape::equals;
        } else {
            *q++ = static_cast<unsigned char>(c);
        }
    }
    soft_break = false;
    if (line_ends) {
        soft_break = escape_ == Escape::equals;
        // A broken escape stays as it stands; blanks at the line end go.
        if (escape_ == Escape::equals_digit) {
            *q++ = '=';
            *q++ = static_cast<unsigned char>(digit_);
        }
        escape_ = Escape::none;
        blank_count_ = 0;
    }
    return static_cast<std::size_t>(q - out);
}

}  // namespace mime
