#include "binhex_format.hpp"
#include "crc16_kernels.hpp"

#include <array>

namespace binhex {

namespace {

// tables[k][b]: what byte b adds to the CRC with k zero bytes after it, so that eight
// bytes take eight lookups and no chain of shifts between them.
using Tables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr Tables make_tables() {
    Tables t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned crc = b << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
        t[0][b] = static_cast<std::uint16_t>(crc);
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned before = t[k - 1][b];
            t[k][b] = static_cast<std::uint16_t>((before << 8) ^ t[0][before >> 8]);
        }
    }
    return t;
}

constexpr Tables tables = make_tables();

}  // namespace

std::uint16_t crc16_by_table(std::uint16_t crc, const unsigned char* bytes, std::size_t n) {
    unsigned c = crc;
    for (; n >= 8; n -= 8, bytes += 8) {
        c = tables[7][bytes[0] ^ (c >> 8)] ^ tables[6][bytes[1] ^ (c & 0xFF)] ^ tables[5][bytes[2]] ^
            tables[4][bytes[3]] ^ tables[3][bytes[4]] ^ tables[2][bytes[5]] ^ tables[1][bytes[6]] ^ tables[0][bytes[7]];
    }
    for (; n > 0; --n, ++bytes) c = ((c << 8) & 0xFFFF) ^ tables[0][(c >> 8) ^ *bytes];
    return static_cast<std::uint16_t>(c);
}

std::uint16_t crc16(std::uint16_t crc, const unsigned char* bytes, std::size_t n) {
#if defined(__x86_64__)
    // Short runs cost the folding more than they gain.
    static const bool folding = __builtin_cpu_supports("pclmul") != 0 && __builtin_cpu_supports("ssse3") != 0;
    if (folding && n >= 128) {
        const std::size_t blocks = n / 16;
        crc = crc16_folded(crc, bytes, blocks);
        bytes += 16 * blocks;
        n -= 16 * blocks;
    }
#endif
    return crc16_by_table(crc, bytes, n);
}

}  // namespace binhex
