// The character kernels for processors with AVX2, thirty-two characters at a time.
#if defined(__x86_64__)
#include "character_kernels.hpp"

namespace binhex {

extern const CharacterKernel avx2_character_kernel = decode_groups_in<V32, V16>;

}  // namespace binhex
#endif
