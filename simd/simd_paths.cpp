/*
 * Asks the processor which vector instructions it has and picks a path from that; the pick is made
 * once and kept, then capped for each caller.
 */
#include "simd_paths.hpp"

#include <algorithm>

namespace simd {

bool processor_has(Path path) {
#if defined(__x86_64__)
    __builtin_cpu_init();  // this may run before the constructors of the runtime library
    if (path == Path::avx2) return __builtin_cpu_supports("avx2") != 0;
    if (path == Path::ssse3) return __builtin_cpu_supports("ssse3") != 0;
#endif
    return path == Path::scalar;
}

Path fastest_path(Path written_up_to) {
    static const Path fastest = processor_has(Path::avx2)    ? Path::avx2
                                : processor_has(Path::ssse3) ? Path::ssse3
                                                             : Path::scalar;
    // The smaller enumerator is the slower path: avx2 capped at ssse3 gives ssse3.
    return std::min(fastest, written_up_to);
}

}  // namespace simd
