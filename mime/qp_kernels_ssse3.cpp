// The quoted-printable kernel for processors with SSSE3, sixteen bytes at a time.
#if defined(__x86_64__)
#include "byte_packing.hpp"
#include "qp_kernels.hpp"

#include <immintrin.h>

#include <cstdint>

namespace mime {

namespace {

// a <= x <= b, for bounds under 0x80: bytes of 0x80 and over are negative, so outside.
__m128i within(__m128i x, char a, char b) {
    return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(a - 1))),
                         _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(b + 1)), x));
}

// Each byte's value as a hex digit (either case), 0 to 15; valid marks the digits.
__m128i hex_values(__m128i x, __m128i& valid) {
    const __m128i letters = within(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 'f');
    valid = _mm_or_si128(within(x, '0', '9'), letters);
    return _mm_add_epi8(_mm_and_si128(x, _mm_set1_epi8(0x0F)), _mm_and_si128(letters, _mm_set1_epi8(9)));
}

}  // namespace

using simd::byte_packing;

void decode_qp_blocks_ssse3(const unsigned char*& from, const unsigned char* end, unsigned char*& to) {
    // Kept in locals: the bytes stored through q could otherwise stand for any of them.
    const unsigned char* p = from;
    unsigned char* q = to;
    const __m128i equals = _mm_set1_epi8('='), spaces = _mm_set1_epi8(' '), tabs = _mm_set1_epi8('\t');
    while (end - p >= 18) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i is_equals = _mm_cmpeq_epi8(v, equals);
        const auto equals_bits = static_cast<unsigned>(_mm_movemask_epi8(is_equals));
        const auto blank_bits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, spaces), _mm_cmpeq_epi8(v, tabs))));
        if (blank_bits != 0) break;
        if (equals_bits == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v);
            p += 16;
            q += 16;
            continue;
        }
        // The two bytes after each byte: an escape's digits where it is an '='.
        __m128i high_valid, low_valid;
        const __m128i high = hex_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), high_valid);
        const __m128i low = hex_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)), low_valid);
        const auto valid_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(high_valid, low_valid)));
        // An '=' that a digit of an earlier escape would be is no hex digit: caught here too.
        if ((equals_bits & ~valid_bits) != 0) break;
        const __m128i bytes = _mm_or_si128(_mm_slli_epi16(high, 4), low);
        const __m128i values = _mm_or_si128(_mm_and_si128(is_equals, bytes), _mm_andnot_si128(is_equals, v));
        const unsigned digits = equals_bits << 1 | equals_bits << 2;  // up to two past the block
        const unsigned keep = ~digits & 0xFFFF, low_keep = keep & 0xFF, high_keep = keep >> 8;
        // The high half's positions count from the eighth byte.
        const std::uint64_t high_positions = byte_packing.positions[high_keep] + 0x0808080808080808u;
        const __m128i order =
            _mm_set_epi64x(static_cast<long long>(high_positions), static_cast<long long>(byte_packing.positions[low_keep]));
        const __m128i packed = _mm_shuffle_epi8(values, order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), packed);
        q += byte_packing.count[low_keep];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_unpackhi_epi64(packed, packed));
        q += byte_packing.count[high_keep];
        p += 16 + static_cast<unsigned>(__builtin_popcount(digits >> 16));
    }
    from = p, to = q;
}

}  // namespace mime
#endif
