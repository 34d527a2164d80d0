/*
 * Decodes groups of four characters to three bytes, by a table loop or a vector kernel. Both entry
 * points leave fewer than four groups to the loop; for more, decode_groups keeps the kernel chosen
 * at its first call, while decode_groups_by looks one up for the given path.
 */
#include "six_bit_groups.hpp"

namespace simd {

namespace {

// One group after the other: the reference, and the groups that fill no register.
std::size_t decode_groups_plain(const SixBitAlphabet& alphabet, const unsigned char* p, std::size_t groups,
                                unsigned char* out) {
    for (std::size_t g = 0; g < groups; ++g, p += 4, out += 3) {
        const std::uint32_t a = alphabet.values[p[0]], b = alphabet.values[p[1]];
        const std::uint32_t c = alphabet.values[p[2]], d = alphabet.values[p[3]];
        // Values stay below 64, so this bit can only come from a refused byte; its group stores
        // nothing.
        if (((a | b | c | d) & no_character) != 0) return g;
        // In base64 "TWFu" is 19, 22, 5, 46: bits 0x4D616E, the bytes "Man".
        const std::uint32_t bits = a << 18 | b << 12 | c << 6 | d;
        out[0] = static_cast<unsigned char>(bits >> 16);
        out[1] = static_cast<unsigned char>(bits >> 8);
        out[2] = static_cast<unsigned char>(bits);
    }
    return groups;
}

// The vector kernels take four groups at least.
constexpr std::size_t least_vector_groups = 4;

GroupKernel kernel_of(Path path) {
#if defined(__x86_64__)
    if (path == Path::avx2) return avx2_group_kernel;
    if (path == Path::ssse3) return ssse3_group_kernel;
#else
    (void)path;
#endif
    return decode_groups_plain;
}

}  // namespace

std::size_t decode_groups_by(Path path, const SixBitAlphabet& alphabet, const unsigned char* p, std::size_t groups,
                             unsigned char* out) {
    // With three groups a kernel's groups - register_groups would wrap below zero.
    if (groups < least_vector_groups) return decode_groups_plain(alphabet, p, groups, out);
    return kernel_of(path)(alphabet, p, groups, out);
}

std::size_t decode_groups(const SixBitAlphabet& alphabet, const unsigned char* p, std::size_t groups,
                          unsigned char* out) {
    static const GroupKernel fastest = kernel_of(fastest_path());
    if (groups < least_vector_groups) return decode_groups_plain(alphabet, p, groups, out);
    return fastest(alphabet, p, groups, out);
}

}  // namespace simd
