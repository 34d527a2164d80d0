// The group kernels for processors with SSSE3, sixteen characters at a time.
#if defined(__x86_64__)
#include "six_bit_kernels.hpp"

namespace simd {

extern const GroupKernel ssse3_group_kernel = decode_groups_of<V16, V16>;

}  // namespace simd
#endif
