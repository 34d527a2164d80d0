#include "data_lines.hpp"

#include "yenc_format.hpp"

#include <cstring>

namespace yenc {

namespace {

bool is_line_end(unsigned char c) { return c == '\r' || c == '\n'; }

// (c - 42) mod 256 over a run without escapes or line ends; the compiler makes this a
// vector loop.
void subtract_offset(const unsigned char* p, std::size_t n, unsigned char* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(p[i] - offset);
}

}  // namespace

std::size_t DataDecoder::decode(const char* piece, std::size_t length, bool at_line_start, unsigned char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece);
    std::size_t n = length;
    if (at_line_start) {
        escaped_ = false;
        if (n >= 2 && p[0] == '.' && p[1] == '.') ++p, --n;
    }
    // A piece holds its line end, if at all, at its end: the common piece is a run of
    // data, split only by escapes, found with memchr. A line end inside takes the plain way.
    const unsigned char* end = p + n;
    while (n > 0 && is_line_end(p[n - 1])) --n;
    const unsigned char* data_end = p + n;
    const bool line_ends_here = data_end != end;
    if (std::memchr(p, '\r', n) != nullptr || std::memchr(p, '\n', n) != nullptr) return decode_plain(p, end, out);

    unsigned char* q = out;
    if (escaped_ && p < data_end) {
        *q++ = static_cast<unsigned char>(*p++ - escape_offset - offset);
        escaped_ = false;
    }
    while (p < data_end) {
        const auto* e = static_cast<const unsigned char*>(std::memchr(p, escape, static_cast<std::size_t>(data_end - p)));
        const unsigned char* run_end = e != nullptr ? e : data_end;
        subtract_offset(p, static_cast<std::size_t>(run_end - p), q);
        q += run_end - p;
        if (e == nullptr) break;
        if (e + 1 == data_end) {
            escaped_ = true;
            break;
        }
        *q++ = static_cast<unsigned char>(e[1] - escape_offset - offset);
        p = e + 2;
    }
    if (line_ends_here) escaped_ = false;
    return static_cast<std::size_t>(q - out);
}

std::size_t DataDecoder::decode_plain(const unsigned char* p, const unsigned char* end, unsigned char* out) {
    unsigned char* q = out;
    for (; p < end; ++p) {
        if (is_line_end(*p)) {
            escaped_ = false;
        } else if (escaped_) {
            *q++ = static_cast<unsigned char>(*p - escape_offset - offset);
            escaped_ = false;
        } else if (*p == escape) {
            escaped_ = true;
        } else {
            *q++ = static_cast<unsigned char>(*p - offset);
        }
    }
    return static_cast<std::size_t>(q - out);
}

}  // namespace yenc
