#include "transfer_decoders.hpp"

#include "ascii.hpp"

#include <cstring>

namespace mime {

std::size_t Base64Decoder::decode(const char* text, std::size_t n, unsigned char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + n;
    unsigned char* q = out;
    while (!ended_) {
        if (count_ == 0) {
            // Whole quanta standing together, as encoders write them.
            const std::size_t quanta = simd::decode_groups(base64_characters, p, static_cast<std::size_t>(end - p) / 4, q);
            p += 4 * quanta;
            q += 3 * quanta;
        }
        if (p == end) break;
        q += decode_slowly(p, q);
    }
    return static_cast<std::size_t>(q - out);
}

// One byte of text that broke the whole quanta: a character, a padding or a byte skipped.
std::size_t Base64Decoder::decode_slowly(const unsigned char*& p, unsigned char* out) {
    const unsigned char c = *p++;
    if (c == '=') {
        if (count_ < 2) return 0;
        return finish(out);
    }
    const std::uint8_t x = base64_characters.values[c];
    if (x & simd::no_character) return 0;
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
