// The unit kernels for processors with AVX2, thirty-two cells at a time.
#if defined(__x86_64__)
#include "unit_kernels.hpp"

namespace zarn {

extern const UnitKernels avx2_unit_kernels = kernels_for<V32, V16>();

}  // namespace zarn
#endif
