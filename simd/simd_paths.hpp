// The ways a vector kernel can go on this processor, and the one choice between them that
// every family of kernels takes: a plain path (the reference the others are held to), or
// sixteen (SSSE3) or thirty-two (AVX2) bytes at a time.
#pragma once

#include <cstdint>

namespace simd {

// In order of speed: each path's processors have every path before it.
enum class Path : std::uint8_t { scalar, ssse3, avx2 };

// Whether this processor can go that way.
bool processor_has(Path path);

// The fastest path this processor has, up to the fastest one a family is written for.
Path fastest_path(Path written_up_to = Path::avx2);

}  // namespace simd
