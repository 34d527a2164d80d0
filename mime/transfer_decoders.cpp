#include "transfer_decoders.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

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
    for (int place = 0; place < 4; ++place) {
        for (int c = 0; c < 256; ++c) {
            const std::uint8_t x = base64_values[static_cast<std::size_t>(c)];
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

}  // namespace

std::size_t Base64Decoder::decode(const char* text, std::size_t n, unsigned char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + n;
    unsigned char* q = out;
    while (!ended_) {
        if (count_ == 0) {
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

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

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
