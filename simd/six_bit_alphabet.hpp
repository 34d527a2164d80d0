// An alphabet of six-bit characters as the group kernels read it, and those kernels, one
// for each kind of processor they are built for. Plain data and plain declarations only:
// this header is also compiled for processors the program may not run on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simd {

// The flag of a byte that is no character; it survives the OR of a group's values.
inline constexpr std::uint8_t no_character = 0x80;

struct SixBitAlphabet {
    // Each byte's value, 0 to 63, or no_character.
    std::uint8_t values[256];

    // The same, sixteen bytes at a time, by a byte's two halves. Its high half picks one
    // class bit (0x80 for a half that starts no character at all) and its low half the
    // class bits in which it is no character (0x80 always): a byte is a character where
    // the two have no bit in common. Its value is the byte plus the offset its high half's
    // characters share, and odd_offset more for the one odd_byte that differs, if one
    // does, modulo 256.
    alignas(16) std::uint8_t class_of_high[16];
    alignas(16) std::uint8_t refused_by_low[16];
    alignas(16) std::uint8_t offset_of_high[16];
    bool has_odd_byte;
    std::uint8_t odd_byte;
    std::uint8_t odd_offset;
};

// The kernels: the whole groups at p, groups of them, four or more, as
// six_bit_groups.hpp's decode_groups takes them.
using GroupKernel = std::size_t (*)(const SixBitAlphabet& alphabet, const unsigned char* p, std::size_t groups,
                                    unsigned char* out);
#if defined(__x86_64__)
extern const GroupKernel ssse3_group_kernel;  // sixteen characters at a time
extern const GroupKernel avx2_group_kernel;   // thirty-two
#endif

}  // namespace simd
