#include "data_lines.hpp"

#include "data_kernels.hpp"
#include "yenc_format.hpp"

namespace yenc {

namespace {

bool is_line_end(unsigned char c) { return c == '\r' || c == '\n'; }

// The kernel of a path, or none for the plain one.
DecodeBlocks kernel_of(simd::Path path) {
#if defined(__x86_64__)
    if (path == simd::Path::avx2) return decode_blocks_avx2;
    if (path == simd::Path::ssse3) return decode_blocks_ssse3;
#else
    (void)path;
#endif
    return nullptr;
}

}  // namespace

DataDecoder::DataDecoder() : DataDecoder(simd::fastest_path()) {}

DataDecoder::DataDecoder(simd::Path path) : blocks_(kernel_of(path)) {}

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

// Whole blocks the fast way where the processor offers one, then the rest the plain way.
std::size_t DataDecoder::decode_run(const unsigned char* p, const unsigned char* end, unsigned char* out) {
    unsigned char* q = out;
    if (blocks_ != nullptr) blocks_(p, end, q, escaped_);
    for (; p < end; ++p) {
        if (escaped_) {
            if (!is_line_end(*p)) *q++ = static_cast<unsigned char>(*p - escape_offset - offset);
            escaped_ = false;
        } else if (*p == escape) {
            escaped_ = true;
        } else if (!is_line_end(*p)) {
            *q++ = static_cast<unsigned char>(*p - offset);
        }
    }
    return static_cast<std::size_t>(q - out);
}

}  // namespace yenc
