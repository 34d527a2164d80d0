#include "crc32.hpp"

#include <libdeflate.h>

#include <array>

namespace yenc {

namespace {

// The CRC's polynomial with its bits reversed, as the CRC reads them: bit 31 holds x^0.
constexpr std::uint32_t polynomial = 0xEDB88320u;
constexpr std::uint32_t x_to_the_0 = 1u << 31;

// a times b, modulo the polynomial.
constexpr std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = x_to_the_0; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = b & 1 ? b >> 1 ^ polynomial : b >> 1;
    }
    return product;
}

// x to the power of 2^k, modulo the polynomial, for k from 0 to 63.
constexpr std::array<std::uint32_t, 64> x_to_the_2_to_the = [] {
    std::array<std::uint32_t, 64> t{};
    t[0] = x_to_the_0 >> 1;
    for (std::size_t k = 1; k < t.size(); ++k) t[k] = multiply(t[k - 1], t[k - 1]);
    return t;
}();

// x to the power of n, modulo the polynomial.
constexpr std::uint32_t x_to_the(std::uint64_t n) {
    std::uint32_t power = x_to_the_0;
    for (std::size_t k = 0; n != 0; n >>= 1, ++k) {
        if (n & 1) power = multiply(x_to_the_2_to_the[k], power);
    }
    return power;
}

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t n) {
    return n == 0 ? crc : static_cast<std::uint32_t>(libdeflate_crc32(crc, bytes, n));
}

// The first CRC moves on by the second's bits, as if zeros followed it, and the second's
// adds in: the CRC is linear, the bytes' own and the start's alike.
std::uint32_t crc32_combine(std::uint32_t first, std::uint32_t second, std::uint64_t second_length) {
    return multiply(x_to_the(8 * second_length), first) ^ second;
}

}  // namespace yenc
