// The data kernel for processors with AVX2, thirty-two bytes at a time.
#if defined(__x86_64__)
#include "byte_packing.hpp"
#include "data_kernels.hpp"
#include "yenc_format.hpp"

#include <immintrin.h>

#include <cstdint>

namespace yenc {

using simd::byte_packing;

void decode_blocks_avx2(const unsigned char*& from, const unsigned char* end, unsigned char*& to, bool& open_escape) {
    // Kept in locals: the bytes stored through q could otherwise stand for any of them.
    const unsigned char* p = from;
    unsigned char* q = to;
    bool escaped = open_escape;
    const __m256i escapes = _mm256_set1_epi8(static_cast<char>(escape));
    const __m256i crs = _mm256_set1_epi8('\r'), lfs = _mm256_set1_epi8('\n');
    const __m256i offsets = _mm256_set1_epi8(static_cast<char>(offset));
    const __m256i escape_offsets = _mm256_set1_epi8(static_cast<char>(escape_offset));
    constexpr std::uint64_t next_eight = 0x0808080808080808u;
    // Full blocks only: fewer than 32 bytes left over stay for the byte loop in decode_run.
    for (; end - p >= 32; p += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i is_escape = _mm256_cmpeq_epi8(v, escapes);
        const auto escape_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_escape));
        const auto line_end_bits = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, crs), _mm256_cmpeq_epi8(v, lfs))));
        const std::uint32_t open = escaped ? 1 : 0;
        // The shifted bits mark the bytes that follow an escape, so a bit shared with escape_bits
        // is an escaped escape. Leaving here, before anything is stored, keeps p, q and escaped as
        // they were at the block's start, where the plain loop takes over.
        if ((line_end_bits | (escape_bits & (escape_bits << 1 | open))) != 0) break;
        // The escapes moved one byte on, across the two lanes, the open one into the first.
        const __m256i low_lane_up = _mm256_permute2x128_si256(is_escape, is_escape, 0x08);
        // The align works within each lane. Because low_lane_up holds the low lane's mask in its
        // high lane and zeros below, byte 16 gets the mask of byte 15 and byte 0 gets only the
        // open escape.
        const __m256i after_escape = _mm256_or_si256(_mm256_alignr_epi8(is_escape, low_lane_up, 15),
                                                     _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, open != 0 ? 0xFF : 0));
        // Byte subtraction wraps modulo 256: an escaped 106 gives 106 - 42 - 64 = 0. The escapes
        // get values too, but the packing drops them.
        const __m256i values =
            _mm256_sub_epi8(_mm256_sub_epi8(v, offsets), _mm256_and_si256(after_escape, escape_offsets));
        const std::uint32_t keep = ~escape_bits;
        const unsigned k0 = keep & 0xFF, k1 = keep >> 8 & 0xFF, k2 = keep >> 16 & 0xFF, k3 = keep >> 24;
        // Each lane's high half counts its positions from the lane's eighth byte.
        const std::uint64_t p1 = byte_packing.positions[k1] + next_eight, p3 = byte_packing.positions[k3] + next_eight;
        const __m256i order = _mm256_set_epi64x(static_cast<long long>(p3), static_cast<long long>(byte_packing.positions[k2]),
                                                static_cast<long long>(p1), static_cast<long long>(byte_packing.positions[k0]));
        const __m256i packed = _mm256_shuffle_epi8(values, order);
        const __m128i low = _mm256_castsi256_si128(packed), high = _mm256_extracti128_si256(packed, 1);
        // Eight bytes are stored each time, but q moves on only by those kept, so the next store
        // covers the surplus. With nothing dropped, the fourth store starts 24 bytes on and ends
        // at 32, level with the input.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), low);
        q += byte_packing.count[k0];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_unpackhi_epi64(low, low));
        q += byte_packing.count[k1];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), high);
        q += byte_packing.count[k2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_unpackhi_epi64(high, high));
        q += byte_packing.count[k3];
        // An escape in the last byte was shifted out of the test above, so it is carried to the
        // next block, or through open_escape to the plain loop.
        escaped = (escape_bits >> 31) != 0;
    }
    from = p, to = q, open_escape = escaped;
}

}  // namespace yenc
#endif
