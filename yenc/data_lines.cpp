#include "data_lines.hpp"

#include "yenc_format.hpp"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace yenc {

namespace {

bool is_line_end(unsigned char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::size_t DataDecoder::decode(const char* piece, std::size_t length, bool at_line_start, unsigned char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece);
    std::size_t n = length;
    if (at_line_start) {
        escaped_ = false;
        if (n >= 2 && p[0] == '.' && p[1] == '.') ++p, --n;
    }
    // A piece holds its line end at its end: that is cut off first.
    const unsigned char* end = p + n;
    while (n > 0 && is_line_end(p[n - 1])) --n;
    const bool line_ends_here = p + n != end;
    unsigned char* q = out;
    q += decode_run(p, p + n, q);
    if (line_ends_here) escaped_ = false;
    return static_cast<std::size_t>(q - out);
}

// Sixteen bytes at a time while none is an escape or a line end (stored whole, of
// which those before the first such byte are kept); that byte, and what is left at the
// end, the plain way. q never gets ahead of p, so sixteen bytes stored at q stay within
// the room out has.
std::size_t DataDecoder::decode_run(const unsigned char* p, const unsigned char* end, unsigned char* out) {
    unsigned char* q = out;
    if (escaped_ && p < end) {
        if (!is_line_end(*p)) *q++ = static_cast<unsigned char>(*p - escape_offset - offset);
        ++p;
        escaped_ = false;
    }
#if defined(__SSE2__)
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape));
    const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    const __m128i offsets = _mm_set1_epi8(static_cast<char>(offset));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_sub_epi8(v, offsets));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, escapes), _mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (mask == 0) {
            p += 16, q += 16;
            continue;
        }
        const auto k = static_cast<unsigned>(__builtin_ctz(mask));
        p += k, q += k;
        p = take_special(p, end, q);
    }
#endif
    while (p < end) {
        if (*p == escape || is_line_end(*p)) {
            p = take_special(p, end, q);
        } else {
            *q++ = static_cast<unsigned char>(*p++ - offset);
        }
    }
    return static_cast<std::size_t>(q - out);
}

// An escape with the byte after it, or a line end: where to go on.
const unsigned char* DataDecoder::take_special(const unsigned char* p, const unsigned char* end, unsigned char*& q) {
    if (is_line_end(*p)) return p + 1;
    if (p + 1 == end) {
        escaped_ = true;
        return end;
    }
    if (is_line_end(p[1])) return p + 2;
    *q++ = static_cast<unsigned char>(p[1] - escape_offset - offset);
    return p + 2;
}

}  // namespace yenc
