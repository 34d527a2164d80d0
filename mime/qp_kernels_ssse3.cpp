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

namespace {

// One block of sixteen bytes at p, of which the first length (1 to 16) are the text's,
// and two more behind them to read an escape's digits from (where the text ends before
// them they are anything but hex digits); carried marks its first bytes that are the
// digits of an escape in the block before. Decodes the block up to the first byte that
// needs the whole rule (an '=' that starts no whole escape, or the first of blanks that
// may end the text), stores its bytes at q and returns how many it read (0 where that is
// its first byte), in stored how many it stored, and in next the digits it carries into
// the next block.
unsigned decode_block(const unsigned char* p, unsigned length, unsigned carried, unsigned char* q, std::size_t& stored,
                      unsigned& next) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i is_equals = _mm_cmpeq_epi8(v, _mm_set1_epi8('='));
    const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    const unsigned blank_bits = static_cast<unsigned>(_mm_movemask_epi8(blanks));
    // The two bytes after each byte: an escape's digits where it is an '='.
    __m128i high_valid, low_valid;
    const __m128i high = hex_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), high_valid);
    const __m128i low = hex_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)), low_valid);
    const auto valid_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(high_valid, low_valid)));
    unsigned inside = length == 16 ? 0xFFFF : (1U << length) - 1;
    unsigned equals_bits = static_cast<unsigned>(_mm_movemask_epi8(is_equals)) & ~carried;
    // An '=' that a digit of an earlier escape would be is no hex digit: caught here too.
    // Blanks followed by something else are text; a run that reaches the block's last
    // byte may end the line.
    const unsigned broken = equals_bits & ~valid_bits & inside;
    if (broken != 0) {
        length = static_cast<unsigned>(__builtin_ctz(broken));
        inside = (1U << length) - 1;
    }
    if (length == 0 || (blank_bits & inside) >> (length - 1) != 0) return 0;
    equals_bits &= inside;
    const __m128i bytes = _mm_or_si128(_mm_slli_epi16(high, 4), low);
    const __m128i values = _mm_or_si128(_mm_and_si128(is_equals, bytes), _mm_andnot_si128(is_equals, v));
    const unsigned digits = equals_bits << 1 | equals_bits << 2;  // up to two past the bytes read
    const unsigned keep = ~(digits | carried) & inside, low_keep = keep & 0xFF, high_keep = keep >> 8 & 0xFF;
    // The high half's positions count from the eighth byte.
    const std::uint64_t high_positions = byte_packing.positions[high_keep] + 0x0808080808080808u;
    const __m128i order =
        _mm_set_epi64x(static_cast<long long>(high_positions), static_cast<long long>(byte_packing.positions[low_keep]));
    const __m128i packed = _mm_shuffle_epi8(values, order);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q), packed);
    const std::size_t low_count = byte_packing.count[low_keep];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q + low_count), _mm_unpackhi_epi64(packed, packed));
    stored = low_count + byte_packing.count[high_keep];
    next = digits >> length;
    return length;
}

}  // namespace

void decode_qp_blocks_ssse3(const unsigned char*& from, const unsigned char* end, unsigned char*& to) {
    // Kept in locals: the bytes stored through q could otherwise stand for any of them.
    // Each block starts sixteen bytes after the one before, whatever it holds: only the
    // digits an escape takes from the next block are carried.
    const unsigned char* p = from;
    unsigned char* q = to;
    unsigned carried = 0, next = 0;
    std::size_t stored = 0;
    bool whole = true;
    while (whole && end - p >= 18) {
        const unsigned read = decode_block(p, 16, carried, q, stored, next);
        if (read == 0) break;
        whole = read == 16;
        p += read, q += stored, carried = next;
    }
    // The last bytes, in a block of their own with nothing behind them.
    if (whole && end - p > 0 && end - p < 18) {
        alignas(16) unsigned char last[32] = {};
        const auto left = static_cast<unsigned>(end - p);
        __builtin_memcpy(last, p, left);
        if (const unsigned read = decode_block(last, left < 16 ? left : 16, carried, q, stored, next); read > 0) {
            p += read, q += stored, carried = next;
        }
    }
    // The digits of an escape taken at the end are past the blocks taken.
    from = p + (carried & 1) + (carried >> 1 & 1), to = q;
}

}  // namespace mime
#endif
