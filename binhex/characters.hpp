// BinHex's characters to bytes, a group of four to three, by the fastest way this
// processor has: sixteen or thirty-two characters at a time where it can, one group at a
// time by the plain table otherwise, which is the reference the others are held to.
#pragma once

#include "binhex_format.hpp"
#include "byte_classes.hpp"
#include "simd_paths.hpp"

#include <cstddef>
#include <cstdint>

namespace binhex {

// The alphabet as the vector kernels read it, by a byte's two halves. Within a high half
// the characters' values run on from one offset, and those whose low half is 8 or more
// (past the gap where 7, O and W would stand) from one less. A byte is a character where
// its high half's class bit and the refusals of its low half have no bit in common.
struct VectorAlphabet {
    alignas(16) std::uint8_t class_of_high[16];
    alignas(16) std::uint8_t refused_by_low[16];
    alignas(16) std::uint8_t offset_of_high[16];
    alignas(16) std::uint8_t gap_of_high[16];   // 0xFF: one less past the gap
    alignas(16) std::uint8_t past_gap_of_low[16];
};

consteval VectorAlphabet vector_alphabet() {
    VectorAlphabet a{};
    std::uint16_t lows[16] = {};
    for (std::size_t b = 0; b < 128; ++b) {
        if (character_values[b] < 64) lows[b >> 4] = static_cast<std::uint16_t>(lows[b >> 4] | 1u << (b & 15));
    }
    const simd::ByteClasses classes = simd::byte_classes(lows);
    for (std::size_t i = 0; i < 16; ++i) {
        a.class_of_high[i] = classes.class_of_high[i];
        a.refused_by_low[i] = classes.refused_by_low[i];
        a.past_gap_of_low[i] = i >= 8 ? 0xFF : 0;
    }
    for (std::size_t h = 0; h < 8; ++h) {
        bool first = true;
        for (std::size_t l = 0; l < 16; ++l) {
            const std::size_t b = 16 * h + l;
            if (character_values[b] >= 64) continue;
            const auto offset = static_cast<std::uint8_t>(character_values[b] - b);
            if (first) a.offset_of_high[h] = offset;
            first = false;
            if (offset == a.offset_of_high[h]) {
                if (l >= 8 && a.gap_of_high[h] != 0) throw "a character past the gap at the offset before it";
            } else if (l >= 8 && static_cast<std::uint8_t>(offset + 1) == a.offset_of_high[h]) {
                a.gap_of_high[h] = 0xFF;
            } else {
                throw "a character at no offset of its high half";
            }
        }
    }
    return a;
}

inline constexpr VectorAlphabet vector_characters = vector_alphabet();

// Room out needs past three bytes a group.
inline constexpr std::size_t group_slack = 4;

// The whole groups at p, at most `groups` of them, as long as every byte of a group is a
// character: their bytes into out, three a group, and their number back. Nothing past the
// groups is read; out has room for three bytes a group and group_slack more.
std::size_t decode_character_groups(const unsigned char* p, std::size_t groups, unsigned char* out);
// The same by a given path, which the processor must have.
std::size_t decode_character_groups_by(simd::Path path, const unsigned char* p, std::size_t groups, unsigned char* out);

using CharacterKernel = std::size_t (*)(const unsigned char* p, std::size_t groups, unsigned char* out);
#if defined(__x86_64__)
extern const CharacterKernel ssse3_character_kernel;  // four groups or more
extern const CharacterKernel avx2_character_kernel;
#endif

}  // namespace binhex
