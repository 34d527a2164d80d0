// The CRC-32 of yEnc's checks (the one of zip and PNG): of a run of bytes by libdeflate's
// routine, the fastest this processor has, and of two runs put together from theirs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yenc {

// The CRC-32 of bytes that follow bytes whose CRC-32 was crc (0 before any byte).
std::uint32_t crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t n);

// The CRC-32 of the bytes of first followed by those of second, from their own CRC-32s
// and the length of second, without the bytes.
std::uint32_t crc32_combine(std::uint32_t first, std::uint32_t second, std::uint64_t second_length);

}  // namespace yenc
