// Bytes packed together by a shuffle: for each mask of eight bytes to keep, the positions
// of those bytes, packed to the front (the rest 0x80, which a shuffle makes zero), and how
// many they are. Kernels that drop bytes from a block (escape marks, the digits of an
// escape) take the kept ones to the front eight at a time with it.
#pragma once

#include <cstdint>

namespace simd {

struct BytePacking {
    std::uint64_t positions[256];
    std::uint8_t count[256];
};

inline constexpr BytePacking byte_packing = [] {
    BytePacking t{};
    for (unsigned m = 0; m < 256; ++m) {
        std::uint64_t positions = 0;
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (m & 1U << i) positions |= static_cast<std::uint64_t>(i) << (8 * n++);
        }
        for (unsigned k = n; k < 8; ++k) positions |= std::uint64_t{0x80} << (8 * k);
        t.positions[m] = positions;
        t.count[m] = static_cast<std::uint8_t>(n);
    }
    return t;
}();

}  // namespace simd
