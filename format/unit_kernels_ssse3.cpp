// The unit decoders for processors with SSSE3, sixteen cells at a time.
#if defined(__x86_64__)
#include "unit_kernels.hpp"

namespace zarn {

std::size_t decode_pair_rows_ssse3(const UnitTables& t, const unsigned char* p, std::size_t stride, std::size_t units,
                                   std::size_t rows, unsigned char* out) {
    return decode_rows_of<V16, V16, false>(t, p, stride, units, rows, out);
}

std::size_t decode_group_rows_ssse3(const UnitTables& t, const unsigned char* p, std::size_t stride, std::size_t units,
                                    std::size_t rows, unsigned char* out) {
    return decode_rows_of<V16, V16, true>(t, p, stride, units, rows, out);
}

void encode_pair_rows_ssse3(const CellTables& t, const unsigned char* in, std::size_t units, std::size_t rows,
                            unsigned char* out, std::size_t stride) {
    encode_rows<V16, V16, false>(t, in, units, rows, out, stride);
}

void encode_group_rows_ssse3(const CellTables& t, const unsigned char* in, std::size_t units, std::size_t rows,
                             unsigned char* out, std::size_t stride) {
    encode_rows<V16, V16, true>(t, in, units, rows, out, stride);
}

}  // namespace zarn
#endif
