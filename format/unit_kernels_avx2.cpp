// The unit decoders for processors with AVX2, thirty-two cells at a time.
#if defined(__x86_64__)
#include "unit_kernels.hpp"

namespace zarn {

std::size_t decode_pairs_avx2(const UnitTables& t, const unsigned char* p, std::size_t units, unsigned char* out) {
    return decode_units_of<V32, V16, false>(t, p, units, out);
}

std::size_t decode_groups_avx2(const UnitTables& t, const unsigned char* p, std::size_t units, unsigned char* out) {
    return decode_units_of<V32, V16, true>(t, p, units, out);
}

}  // namespace zarn
#endif
