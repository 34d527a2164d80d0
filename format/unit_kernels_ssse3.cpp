// The unit decoders for processors with SSSE3, sixteen cells at a time.
#if defined(__x86_64__)
#include "unit_kernels.hpp"

namespace zarn {

std::size_t decode_pairs_ssse3(const UnitTables& t, const unsigned char* p, std::size_t units, unsigned char* out) {
    return decode_units_of<V16, V16, false>(t, p, units, out);
}

std::size_t decode_groups_ssse3(const UnitTables& t, const unsigned char* p, std::size_t units, unsigned char* out) {
    return decode_units_of<V16, V16, true>(t, p, units, out);
}

}  // namespace zarn
#endif
