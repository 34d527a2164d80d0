// The character kernels for processors with SSSE3, sixteen characters at a time.
#if defined(__x86_64__)
#include "character_kernels.hpp"

namespace binhex {

extern const CharacterKernel ssse3_character_kernel = decode_groups_in<V16, V16>;

}  // namespace binhex
#endif
