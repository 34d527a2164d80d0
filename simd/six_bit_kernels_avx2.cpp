// The group kernels for processors with AVX2, thirty-two characters at a time.
#if defined(__x86_64__)
#include "six_bit_kernels.hpp"

namespace simd {

std::size_t decode_groups_avx2(const SixBitAlphabet& alphabet, const unsigned char* p, std::size_t groups,
                               unsigned char* out) {
    return decode_groups_of<V32, V16>(alphabet, p, groups, out);
}

}  // namespace simd
#endif
