/*
 * Turns groups of four characters into three bytes each, by a table loop or by a vector kernel
 * chosen for a path. Both entry points send runs too short for a register to the table loop, and
 * each result is the number of whole groups decoded before the first bad one.
 */
#include "characters.hpp"

namespace binhex {

namespace {

// One group after the other: the reference, and the groups that fill no register.
std::size_t decode_groups_plain(const unsigned char* p, std::size_t groups, unsigned char* out) {
    const auto& value = character_values;
    for (std::size_t g = 0; g < groups; ++g, p += 4, out += 3) {
        const std::uint32_t a = value[p[0]], b = value[p[1]], c = value[p[2]], d = value[p[3]];
        if (((a | b | c | d) & not_a_character) != 0) return g;
        // Four six-bit values make 24 bits, the first highest: 1, 2, 3, 4 give 0x0420C4, stored as
        // 04 20 C4.
        const std::uint32_t bits = a << 18 | b << 12 | c << 6 | d;
        out[0] = static_cast<unsigned char>(bits >> 16);
        out[1] = static_cast<unsigned char>(bits >> 8);
        out[2] = static_cast<unsigned char>(bits);
    }
    return groups;
}

// The vector kernels take a register of groups at least.
constexpr std::size_t least_vector_groups = 4;

CharacterKernel kernel_of(simd::Path path) {
#if defined(__x86_64__)
    if (path == simd::Path::avx2) return avx2_character_kernel;
    if (path == simd::Path::ssse3) return ssse3_character_kernel;
#else
    (void)path;
#endif
    return decode_groups_plain;
}

}  // namespace

std::size_t decode_character_groups_by(simd::Path path, const unsigned char* p, std::size_t groups, unsigned char* out) {
    // With fewer than four groups a kernel's step back to its last full register would wrap below
    // zero.
    if (groups < least_vector_groups) return decode_groups_plain(p, groups, out);
    return kernel_of(path)(p, groups, out);
}

std::size_t decode_character_groups(const unsigned char* p, std::size_t groups, unsigned char* out) {
    static const CharacterKernel fastest = kernel_of(simd::fastest_path());
    if (groups < least_vector_groups) return decode_groups_plain(p, groups, out);
    return fastest(p, groups, out);
}

}  // namespace binhex
