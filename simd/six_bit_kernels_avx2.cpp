// The group kernels for processors with AVX2, thirty-two characters at a time.
#if defined(__x86_64__)
#include "six_bit_kernels.hpp"

namespace simd {

extern const GroupKernel avx2_group_kernel = decode_groups_of<V32, V16>;

}  // namespace simd
#endif
