#include "transfer_decoders.hpp"

#include "ascii.hpp"
#include "qp_kernels.hpp"

#include <array>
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

// The hex digits' values, -1 for every other byte.
constexpr std::array<std::int8_t, 256> hex_digits = [] {
    std::array<std::int8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(hex_value(static_cast<char>(c)));
    return t;
}();

// What needs the whole rule: an '=' that may start an escape, or a blank that may end the
// line. Everything else stands for itself.
constexpr bool needs_a_look(unsigned char c) { return c == '=' || c == ' ' || c == '\t'; }

// While nothing is held: whole blocks by the kernel where there is one, and a block at a
// time the plain way past what stopped it: the bytes that stand for themselves and whole
// escapes. Stops at the first byte that needs the whole rule (a blank, or an '=' that
// starts no escape standing whole in the text) and returns where it is; out moves on
// past what was stored, which is never more than what was read.
const unsigned char* decode_runs(DecodeQpBlocks blocks, const unsigned char* p, const unsigned char* end, unsigned char*& out) {
    unsigned char* q = out;
    for (;;) {
        if (blocks != nullptr) blocks(p, end, q);
        const unsigned char* stop = end - p > 16 ? p + 16 : end;
        while (p < stop) {
            if (!needs_a_look(*p)) {
                *q++ = *p++;
                continue;
            }
            const int high = end - p >= 3 && *p == '=' ? hex_digits[p[1]] : -1;
            const int low = high >= 0 ? hex_digits[p[2]] : -1;
            if (low < 0) {
                out = q;
                return p;
            }
            *q++ = static_cast<unsigned char>(high << 4 | low);
            p += 3;
        }
        if (p >= end) break;
    }
    out = q;
    return p;
}

// The kernel of a path, or none for the plain one; AVX2 takes SSSE3's.
DecodeQpBlocks qp_kernel_of(simd::Path path) {
#if defined(__x86_64__)
    if (path >= simd::Path::ssse3) return decode_qp_blocks_ssse3;
#else
    (void)path;
#endif
    return nullptr;
}

}  // namespace

QuotedPrintableDecoder::QuotedPrintableDecoder() : QuotedPrintableDecoder(simd::fastest_path()) {}

QuotedPrintableDecoder::QuotedPrintableDecoder(simd::Path path) : blocks_(qp_kernel_of(path)) {}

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

std::size_t QuotedPrintableDecoder::take_byte(char c, unsigned char* out) {
    if (escape_ == Escape::equals && blank_count_ == 0 && hex_value(c) >= 0) {
        escape_ = Escape::equals_digit;
        digit_ = c;
        return 0;
    }
    if (escape_ == Escape::equals_digit && hex_value(c) >= 0) {
        out[0] = static_cast<unsigned char>(hex_value(digit_) << 4 | hex_value(c));
        escape_ = Escape::none;
        return 1;
    }
    std::size_t n = 0;
    if (is_blank(c)) {
        // "=" then a blank may still be a soft break; the escape's first digit not.
        if (escape_ == Escape::equals_digit || blank_count_ == max_held_blanks) n = give_back(out);
        blanks_[blank_count_++] = c;
        return n;
    }
    // Whatever was held is text: an "=" that starts no escape, blanks inside the line.
    n = give_back(out);
    if (c == '=') {
        escape_ = Escape::equals;
    } else {
        out[n++] = static_cast<unsigned char>(c);
    }
    return n;
}

std::size_t QuotedPrintableDecoder::decode(const char* text, std::size_t n, bool line_ends, unsigned char* out,
                                           bool& soft_break) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + n;
    unsigned char* q = out;
    while (p < end) {
        // Most bytes come while nothing is held; the rest take the whole rule one by one.
        if (escape_ == Escape::none && blank_count_ == 0) p = decode_runs(blocks_, p, end, q);
        if (p < end) q += take_byte(static_cast<char>(*p++), q);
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
