// Six-bit values to the bytes they carry, in every 128-bit lane of a register: the step
// that ends every decoder of six-bit characters (zarn's cells, uuencode, xxencode,
// base64). Each value stands in a byte of its own, in the order of its text. Included only
// by the files compiled for a processor's instruction set, as vector_ops.hpp is.
#pragma once

#include "vector_ops.hpp"

namespace simd {
namespace {

// Each two values as first * 64 + second, in a 16-bit word: a pair's byte in its low eight
// bits (zarn's 4649 and 24~), or half a group's bits.
template <typename V>
inline V value_pairs(V values) {
    return weigh_pairs(values, words(V{}, 0x01400140));
}

// Each two values to the byte of a pair, the lane's eight at its start (the rest zero).
template <typename V>
inline V pair_bytes(V values) {
    constexpr signed char order[16] = {0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1};
    return shuffle(value_pairs(values), lane_bytes(V{}, order));
}

// Each four values (a group) to its 24 bits, the first value highest, and those as three
// bytes, highest first: Base64's grouping. The lane's twelve bytes at its start (the last
// four zero).
template <typename V>
inline V group_bytes(V values) {
    constexpr signed char order[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};
    const V bits = weigh_words(value_pairs(values), words(V{}, 0x00011000));
    return shuffle(bits, lane_bytes(V{}, order));
}

}  // namespace
}  // namespace simd
