// The data kernel for processors with SSSE3, sixteen bytes at a time.
#if defined(__x86_64__)
#include "byte_packing.hpp"
#include "data_kernels.hpp"
#include "yenc_format.hpp"

#include <immintrin.h>

#include <cstdint>

namespace yenc {

using simd::byte_packing;

void decode_blocks_ssse3(const unsigned char*& from, const unsigned char* end, unsigned char*& to, bool& open_escape) {
    // Kept in locals: the bytes stored through q could otherwise stand for any of them.
    const unsigned char* p = from;
    unsigned char* q = to;
    bool escaped = open_escape;
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape));
    const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    const __m128i offsets = _mm_set1_epi8(static_cast<char>(offset));
    const __m128i escape_offsets = _mm_set1_epi8(static_cast<char>(escape_offset));
    // A tail shorter than 16 bytes is never loaded, so nothing past end is read.
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i is_escape = _mm_cmpeq_epi8(v, escapes);
        const auto escape_bits = static_cast<unsigned>(_mm_movemask_epi8(is_escape));
        const auto line_end_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs))));
        const unsigned open = escaped ? 1 : 0;
        // Escapes at bytes 1 and 2 give the bits 0x0006, shifted 0x000C; the common bit 0x0004
        // stops the loop with this block untouched.
        if ((line_end_bits | (escape_bits & (escape_bits << 1 | open))) != 0) break;
        // The shift moves the whole register up by one byte and leaves byte 0 empty, which is
        // where an escape open from the block before belongs.
        const __m128i after_escape = _mm_or_si128(_mm_slli_si128(is_escape, 1), _mm_cvtsi32_si128(open != 0 ? 0xFF : 0));
        const __m128i values = _mm_sub_epi8(_mm_sub_epi8(v, offsets), _mm_and_si128(after_escape, escape_offsets));
        // The complement also sets the bits above 15; without the mask, high would exceed 255 and
        // no longer be an eight-bit index.
        const unsigned keep = ~escape_bits & 0xFFFF, low = keep & 0xFF, high = keep >> 8;
        // The high half's positions count from the eighth byte.
        const std::uint64_t high_positions = byte_packing.positions[high] + 0x0808080808080808u;
        const __m128i order = _mm_set_epi64x(static_cast<long long>(high_positions), static_cast<long long>(byte_packing.positions[low]));
        const __m128i packed = _mm_shuffle_epi8(values, order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), packed);
        q += byte_packing.count[low];
        // The store writes a register's lower half only, so the upper half is moved down first. It
        // starts right after the kept bytes of the lower half and overwrites what was stored
        // beyond them.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_unpackhi_epi64(packed, packed));
        q += byte_packing.count[high];
        escaped = (escape_bits >> 15) != 0;
    }
    // Written back once, so decode_run goes on from the first byte not taken, with the escape
    // state that belongs to it.
    from = p, to = q, open_escape = escaped;
}

}  // namespace yenc
#endif
