// The operations of the vector kernels, one name for each over 128-bit registers (V16) and,
// where the file is built for AVX2, over 256-bit ones (V32), so that a kernel is written
// once for both. A 256-bit register works as two 128-bit lanes: every shuffle stays in its
// lane. Included only by the files compiled for a processor's instruction set; everything
// here has internal linkage, so no code built for one processor is ever taken for another's.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace simd {
namespace {

using V16 = __m128i;

inline V16 splat(V16, unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); }
inline V16 table(V16, const unsigned char* sixteen) { return _mm_load_si128(reinterpret_cast<const V16*>(sixteen)); }
inline V16 lane_of(V16, const unsigned char* lanes) { return _mm_load_si128(reinterpret_cast<const V16*>(lanes)); }
inline V16 shuffle(V16 t, V16 i) { return _mm_shuffle_epi8(t, i); }
inline V16 add(V16 a, V16 b) { return _mm_add_epi8(a, b); }
inline V16 sub(V16 a, V16 b) { return _mm_sub_epi8(a, b); }
inline V16 both(V16 a, V16 b) { return _mm_and_si128(a, b); }
inline V16 either(V16 a, V16 b) { return _mm_or_si128(a, b); }
inline V16 differ(V16 a, V16 b) { return _mm_xor_si128(a, b); }
inline V16 equal(V16 a, V16 b) { return _mm_cmpeq_epi8(a, b); }
inline V16 greater(V16 a, V16 b) { return _mm_cmpgt_epi8(a, b); }
// b where the mask's byte has its top bit, elsewhere a; pick takes a mask of whole bytes.
#if defined(__SSE4_1__)
inline V16 pick_by_top_bit(V16 a, V16 b, V16 mask) { return _mm_blendv_epi8(a, b, mask); }
inline V16 pick(V16 a, V16 b, V16 mask) { return _mm_blendv_epi8(a, b, mask); }
#else
inline V16 pick(V16 a, V16 b, V16 mask) { return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a)); }
inline V16 pick_by_top_bit(V16 a, V16 b, V16 mask) { return pick(a, b, _mm_cmpgt_epi8(_mm_setzero_si128(), mask)); }
#endif
template <int n> V16 shift_left(V16 a) { return _mm_slli_epi16(a, n); }
template <int n> V16 shift_right(V16 a) { return _mm_srli_epi16(a, n); }
inline V16 low_halves(V16 a, V16 b) { return _mm_unpacklo_epi64(a, b); }
inline V16 high_halves(V16 a, V16 b) { return _mm_unpackhi_epi64(a, b); }
inline V16 weigh_pairs(V16 bytes, V16 weights) { return _mm_maddubs_epi16(bytes, weights); }
inline V16 bytes_low(V16 a, V16 b) { return _mm_unpacklo_epi8(a, b); }
inline V16 bytes_high(V16 a, V16 b) { return _mm_unpackhi_epi8(a, b); }
inline V16 words_low(V16 a, V16 b) { return _mm_unpacklo_epi16(a, b); }
inline V16 words_high(V16 a, V16 b) { return _mm_unpackhi_epi16(a, b); }
inline V16 high_products(V16 a, V16 b) { return _mm_mulhi_epu16(a, b); }
inline V16 low_products(V16 a, V16 b) { return _mm_mullo_epi16(a, b); }
inline V16 weigh_words(V16 words, V16 weights) { return _mm_madd_epi16(words, weights); }
inline V16 words(V16, std::uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
inline std::uint32_t top_bits(V16 a) { return static_cast<std::uint32_t>(_mm_movemask_epi8(a)); }
inline V16 lane_bytes(V16, const signed char (&b)[16]) {
    return _mm_setr_epi8(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}
inline V16 load(V16, const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V16*>(p)); }
inline void store(unsigned char* p, V16 v) { _mm_storeu_si128(reinterpret_cast<V16*>(p), v); }

#if defined(__AVX2__)
using V32 = __m256i;

inline V32 splat(V32, unsigned char b) { return _mm256_set1_epi8(static_cast<char>(b)); }
inline V32 table(V32, const unsigned char* sixteen) { return _mm256_broadcastsi128_si256(table(V16{}, sixteen)); }
inline V32 lane_of(V32, const unsigned char* lanes) { return _mm256_load_si256(reinterpret_cast<const V32*>(lanes)); }
inline V32 shuffle(V32 t, V32 i) { return _mm256_shuffle_epi8(t, i); }
inline V32 add(V32 a, V32 b) { return _mm256_add_epi8(a, b); }
inline V32 sub(V32 a, V32 b) { return _mm256_sub_epi8(a, b); }
inline V32 both(V32 a, V32 b) { return _mm256_and_si256(a, b); }
inline V32 either(V32 a, V32 b) { return _mm256_or_si256(a, b); }
inline V32 differ(V32 a, V32 b) { return _mm256_xor_si256(a, b); }
inline V32 equal(V32 a, V32 b) { return _mm256_cmpeq_epi8(a, b); }
inline V32 greater(V32 a, V32 b) { return _mm256_cmpgt_epi8(a, b); }
inline V32 pick_by_top_bit(V32 a, V32 b, V32 mask) { return _mm256_blendv_epi8(a, b, mask); }
inline V32 pick(V32 a, V32 b, V32 mask) { return _mm256_blendv_epi8(a, b, mask); }
template <int n> V32 shift_left(V32 a) { return _mm256_slli_epi16(a, n); }
template <int n> V32 shift_right(V32 a) { return _mm256_srli_epi16(a, n); }
inline V32 low_halves(V32 a, V32 b) { return _mm256_unpacklo_epi64(a, b); }
inline V32 high_halves(V32 a, V32 b) { return _mm256_unpackhi_epi64(a, b); }
inline V32 weigh_pairs(V32 bytes, V32 weights) { return _mm256_maddubs_epi16(bytes, weights); }
inline V32 bytes_low(V32 a, V32 b) { return _mm256_unpacklo_epi8(a, b); }
inline V32 bytes_high(V32 a, V32 b) { return _mm256_unpackhi_epi8(a, b); }
inline V32 words_low(V32 a, V32 b) { return _mm256_unpacklo_epi16(a, b); }
inline V32 words_high(V32 a, V32 b) { return _mm256_unpackhi_epi16(a, b); }
inline V32 high_products(V32 a, V32 b) { return _mm256_mulhi_epu16(a, b); }
inline V32 low_products(V32 a, V32 b) { return _mm256_mullo_epi16(a, b); }
inline V32 weigh_words(V32 words, V32 weights) { return _mm256_madd_epi16(words, weights); }
inline V32 words(V32, std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
inline std::uint32_t top_bits(V32 a) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(a)); }
inline V32 lane_bytes(V32, const signed char (&b)[16]) { return _mm256_broadcastsi128_si256(lane_bytes(V16{}, b)); }
inline V32 load(V32, const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const V32*>(p)); }
inline void store(unsigned char* p, V32 v) { _mm256_storeu_si256(reinterpret_cast<V32*>(p), v); }
#endif

// The mask top_bits gives when every byte of a register has its top bit.
template <typename V> constexpr std::uint32_t all_bytes = sizeof(V) == 32 ? 0xFFFFFFFFu : 0xFFFFu;

}  // namespace
}  // namespace simd
