// The group kernels, written once over 128-bit and 256-bit registers. Included only by the
// files compiled for a processor's instruction set (six_bit_kernels_ssse3.cpp,
// six_bit_kernels_avx2.cpp); everything here has internal linkage.
#pragma once

#include "six_bit_alphabet.hpp"
#include "six_bit_packing.hpp"
#include "vector_ops.hpp"

namespace simd {
namespace {

// An alphabet's classifier in registers; the odd byte's only where it has one.
template <typename V, bool odd>
struct Classifier {
    explicit Classifier(const SixBitAlphabet& a)
        : class_of_high(table(V{}, a.class_of_high)), refused_by_low(table(V{}, a.refused_by_low)),
          offset_of_high(table(V{}, a.offset_of_high)) {
        if constexpr (odd) {
            odd_byte = splat(V{}, a.odd_byte);
            odd_offset = splat(V{}, a.odd_offset);
        }
    }
    V class_of_high, refused_by_low, offset_of_high, odd_byte{}, odd_offset{};
};

// The characters of a register to their bytes, packed at the start of each lane: the mask
// of the bytes that are characters, one bit a byte in the order of the text.
template <typename V, bool odd>
inline std::uint32_t characters_to_bytes(const Classifier<V, odd>& c, V text, V& bytes) {
    const V nibble = splat(V{}, 0x0F);
    const V high = both(shift_right<4>(text), nibble), low = both(text, nibble);
    const V refused = both(shuffle(c.class_of_high, high), shuffle(c.refused_by_low, low));
    V offset = shuffle(c.offset_of_high, high);
    if constexpr (odd) offset = add(offset, both(equal(text, c.odd_byte), c.odd_offset));
    bytes = group_bytes(add(text, offset));
    return top_bits(equal(refused, splat(V{}, 0)));
}

// Twelve bytes a lane, stored as sixteen: four more than they are.
inline void store_lanes(unsigned char* out, V16 bytes) { store(out, bytes); }
#if defined(__AVX2__)
inline void store_lanes(unsigned char* out, V32 bytes) {
    store(out, _mm256_castsi256_si128(bytes));
    store(out + 12, _mm256_extracti128_si256(bytes, 1));
}
#endif

// One register of groups at p, its bytes at out: how many of its groups come before the
// first that holds a byte that is no character.
template <typename V, bool odd>
inline std::size_t decode_register(const Classifier<V, odd>& c, const unsigned char* p, unsigned char* out) {
    V bytes;
    const std::uint32_t characters = characters_to_bytes(c, load(V{}, p), bytes);
    store_lanes(out, bytes);
    if (characters == all_bytes<V>) return sizeof(V) / 4;
    return static_cast<std::size_t>(__builtin_ctz(~characters)) / 4;
}

// Whole registers of groups, a register's worth of them at least; the last few groups are
// decoded with the groups before them, which gives those the same bytes again, so that
// nothing past the groups is read.
template <typename V, bool odd>
std::size_t decode_registers(const Classifier<V, odd>& c, const unsigned char* p, std::size_t groups, unsigned char* out) {
    constexpr std::size_t register_groups = sizeof(V) / 4;
    std::size_t done = 0;
    for (; groups - done >= register_groups; done += register_groups) {
        const std::size_t n = decode_register(c, p + 4 * done, out + 3 * done);
        if (n != register_groups) return done + n;
    }
    if (done == groups) return groups;
    const std::size_t last = groups - register_groups;
    return last + decode_register(c, p + 4 * last, out + 3 * last);
}

// Four groups or more: in Wide registers where they fill one, else in Narrow ones.
template <typename Wide, typename Narrow, bool odd>
std::size_t decode_groups_in(const SixBitAlphabet& alphabet, const unsigned char* p, std::size_t groups,
                             unsigned char* out) {
    if constexpr (sizeof(Wide) != sizeof(Narrow)) {
        if (groups >= sizeof(Wide) / 4) return decode_registers(Classifier<Wide, odd>(alphabet), p, groups, out);
    }
    return decode_registers(Classifier<Narrow, odd>(alphabet), p, groups, out);
}

// The kernel for the alphabet's shape.
template <typename Wide, typename Narrow>
std::size_t decode_groups_of(const SixBitAlphabet& alphabet, const unsigned char* p, std::size_t groups, unsigned char* out) {
    return alphabet.has_odd_byte ? decode_groups_in<Wide, Narrow, true>(alphabet, p, groups, out)
                                 : decode_groups_in<Wide, Narrow, false>(alphabet, p, groups, out);
}

}  // namespace
}  // namespace simd
