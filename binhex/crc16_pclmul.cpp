// The CRC of long runs of bytes by carry-less multiplication, for processors with PCLMUL:
// sixteen bytes are folded into the sixteen after them by two products with x^n mod P,
// four such runs side by side, so that the products of one do not wait for another's.
#if defined(__x86_64__)
#include "crc16_kernels.hpp"

#include <immintrin.h>

namespace binhex {

namespace {

constexpr std::uint64_t polynomial = 0x1021;  // x^16 + x^12 + x^5 + 1, less its x^16

// x^n mod P, sixteen bits.
constexpr std::uint64_t power(unsigned n) {
    std::uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if ((r & 0x10000) != 0) r ^= 0x10000 | polynomial;
    }
    return r;
}

// For a fold by a distance: x^(distance + 64) and x^distance mod P, for a register's high
// and low halves.
struct Fold {
    std::uint64_t high, low;
};
constexpr Fold fold_by_one = {power(128 + 64), power(128)};
constexpr Fold fold_by_four = {power(512 + 64), power(512)};
constexpr std::uint64_t x64 = power(64);

__m128i fold_constants(const Fold& f) { return _mm_set_epi64x(static_cast<long long>(f.high), static_cast<long long>(f.low)); }

// Sixteen bytes as a number, the first byte highest.
__m128i block(const unsigned char* p) {
    const __m128i reversed = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reversed);
}

// x * x^distance, folded to 128 bits, plus the next block.
__m128i fold(__m128i x, __m128i constants, __m128i next) {
    const __m128i high = _mm_clmulepi64_si128(x, constants, 0x11);
    const __m128i low = _mm_clmulepi64_si128(x, constants, 0x00);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

}  // namespace

std::uint16_t crc16_folded(std::uint16_t crc, const unsigned char* bytes, std::size_t blocks) {
    // The CRC so far counts as the first sixteen bits of the message.
    __m128i x = _mm_xor_si128(block(bytes), _mm_slli_si128(_mm_cvtsi32_si128(crc), 14));
    std::size_t b = 1;
    if (blocks >= 8) {
        __m128i runs[4] = {x, block(bytes + 16), block(bytes + 32), block(bytes + 48)};
        const __m128i by_four = fold_constants(fold_by_four);
        for (b = 4; b + 4 <= blocks; b += 4) {
            for (int r = 0; r < 4; ++r) runs[r] = fold(runs[r], by_four, block(bytes + 16 * (b + static_cast<std::size_t>(r))));
        }
        const __m128i by_one = fold_constants(fold_by_one);
        x = fold(fold(fold(runs[0], by_one, runs[1]), by_one, runs[2]), by_one, runs[3]);
    }
    const __m128i by_one = fold_constants(fold_by_one);
    for (; b < blocks; ++b) x = fold(x, by_one, block(bytes + 16 * b));
    // Down to 64 bits: the high half twice times x^64 mod P; then those 64 bits as eight
    // bytes through the table, which multiplies them by x^16 as the CRC does.
    const __m128i by_64 = _mm_cvtsi64_si128(static_cast<long long>(x64));
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, by_64, 0x01), _mm_move_epi64(x));
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, by_64, 0x01), _mm_move_epi64(x));
    const auto w = static_cast<std::uint64_t>(_mm_cvtsi128_si64(x));
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(w >> (56 - 8 * i));
    return crc16_by_table(0, tail, 8);
}

}  // namespace binhex
#endif
