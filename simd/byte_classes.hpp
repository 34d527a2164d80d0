// A set of bytes as the vector kernels test it, by a byte's two halves: each high half
// that starts a member gets a class bit, and each low half the bits of the classes it is
// no member of; a byte is a member where its high half's class and its low half's
// refusals have no bit in common. One shuffle of each half and a test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simd {

struct ByteClasses {
    std::uint8_t class_of_high[16];  // 0x80 where no byte of that high half is a member
    std::uint8_t refused_by_low[16];  // 0x80 is in every one of them
};

// The classes of the set whose members of high half h have the low halves set in lows[h].
// More than seven different sets of low halves are a compile-time error.
consteval ByteClasses byte_classes(const std::uint16_t (&lows)[16]) {
    ByteClasses c{};
    std::uint16_t class_lows[7] = {};
    std::size_t classes = 0;
    for (std::size_t h = 0; h < 16; ++h) {
        c.class_of_high[h] = 0x80;
        if (lows[h] == 0) continue;
        std::size_t k = 0;
        while (k < classes && class_lows[k] != lows[h]) ++k;
        if (k == classes) {
            if (classes == 7) throw "more than seven classes of high halves";
            class_lows[classes++] = lows[h];
        }
        c.class_of_high[h] = static_cast<std::uint8_t>(1u << k);
    }
    for (std::size_t l = 0; l < 16; ++l) {
        unsigned bits = 0x80;
        for (std::size_t k = 0; k < classes; ++k) {
            if ((class_lows[k] >> l & 1) == 0) bits |= 1u << k;
        }
        c.refused_by_low[l] = static_cast<std::uint8_t>(bits);
    }
    return c;
}

}  // namespace simd
