// The vector paths this processor has, for tests that hold every path to the plain one.
#pragma once

#include "simd_paths.hpp"

#include <vector>

namespace testing_support {

// The plain path first, then each faster one this processor has, up to the fastest a
// family of kernels is written for.
inline std::vector<simd::Path> processor_paths(simd::Path written_up_to = simd::Path::avx2) {
    std::vector<simd::Path> paths;
    for (simd::Path path : {simd::Path::scalar, simd::Path::ssse3, simd::Path::avx2}) {
        if (path <= written_up_to && simd::processor_has(path)) paths.push_back(path);
    }
    return paths;
}

inline const char* path_name(simd::Path path) {
    return path == simd::Path::scalar ? "scalar" : path == simd::Path::ssse3 ? "ssse3" : "avx2";
}

}  // namespace testing_support
