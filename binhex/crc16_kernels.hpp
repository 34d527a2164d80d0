// The two ways of crc16: by tables, and by carry-less multiplication where the processor
// has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace binhex {

std::uint16_t crc16_by_table(std::uint16_t crc, const unsigned char* bytes, std::size_t n);
#if defined(__x86_64__)
// Whole blocks of sixteen bytes, one at least.
std::uint16_t crc16_folded(std::uint16_t crc, const unsigned char* bytes, std::size_t blocks);
#endif

}  // namespace binhex
