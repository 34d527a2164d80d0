// The unit kernels for processors with SSSE3, sixteen cells at a time.
#if defined(__x86_64__)
#include "unit_kernels.hpp"

namespace zarn {

extern const UnitKernels ssse3_unit_kernels = kernels_for<V16, V16>();

}  // namespace zarn
#endif
