// The character kernels, written once over 128-bit and 256-bit registers. Included only by
// the files compiled for a processor's instruction set; everything here has internal
// linkage.
#pragma once

#include "characters.hpp"
#include "six_bit_packing.hpp"
#include "vector_ops.hpp"

namespace binhex {
namespace {

using namespace simd;

template <typename V>
struct Tables {
    Tables()
        : class_of_high(table(V{}, vector_characters.class_of_high)), refused_by_low(table(V{}, vector_characters.refused_by_low)),
          offset_of_high(table(V{}, vector_characters.offset_of_high)), gap_of_high(table(V{}, vector_characters.gap_of_high)),
          past_gap_of_low(table(V{}, vector_characters.past_gap_of_low)) {}
    V class_of_high, refused_by_low, offset_of_high, gap_of_high, past_gap_of_low;
};

// One register of groups at p, its bytes at out (twelve a lane, stored as sixteen): how
// many of its groups come before the first that holds a byte that is no character.
template <typename V>
inline std::size_t decode_register(const Tables<V>& t, const unsigned char* p, unsigned char* out) {
    const V text = load(V{}, p);
    const V nibble = splat(V{}, 0x0F);
    const V high = both(shift_right<4>(text), nibble), low = both(text, nibble);
    const V refused = both(shuffle(t.class_of_high, high), shuffle(t.refused_by_low, low));
    const V offset = add(shuffle(t.offset_of_high, high), both(shuffle(t.gap_of_high, high), shuffle(t.past_gap_of_low, low)));
    const V bytes = group_bytes(add(text, offset));
    if constexpr (sizeof(V) == 16) {
        store(out, bytes);
    } else {
        store(out, _mm256_castsi256_si128(bytes));
        store(out + 12, _mm256_extracti128_si256(bytes, 1));
    }
    const std::uint32_t characters = top_bits(equal(refused, splat(V{}, 0)));
    if (characters == all_bytes<V>) return sizeof(V) / 4;
    return static_cast<std::size_t>(__builtin_ctz(~characters)) / 4;
}

// Whole registers of groups, a register's worth at least: the last few groups are decoded
// with the groups before them again, so that nothing past the groups is read.
template <typename V>
std::size_t decode_registers(const unsigned char* p, std::size_t groups, unsigned char* out) {
    const Tables<V> t;
    constexpr std::size_t register_groups = sizeof(V) / 4;
    std::size_t done = 0;
    for (; groups - done >= register_groups; done += register_groups) {
        const std::size_t n = decode_register(t, p + 4 * done, out + 3 * done);
        if (n != register_groups) return done + n;
    }
    if (done == groups) return groups;
    const std::size_t last = groups - register_groups;
    return last + decode_register(t, p + 4 * last, out + 3 * last);
}

template <typename Wide, typename Narrow>
std::size_t decode_groups_in(const unsigned char* p, std::size_t groups, unsigned char* out) {
    if constexpr (sizeof(Wide) != sizeof(Narrow)) {
        if (groups >= sizeof(Wide) / 4) return decode_registers<Wide>(p, groups, out);
    }
    return decode_registers<Narrow>(p, groups, out);
}

}  // namespace
}  // namespace binhex
