// The group kernels of an alphabet by every path this processor has, against the plain
// one, on characters made from the fuzzer's bytes, held in buffers of exactly the text and
// exactly the room asked for, so that a read or write past either is seen.
#pragma once

#include "fuzz_support.hpp"
#include "six_bit_groups.hpp"

#include <cstring>
#include <vector>

namespace fuzzing {

// Most bytes stand for the character of their low six bits, a byte of 0xF0 or more for
// the byte after it as it stands.
inline std::vector<unsigned char> group_text(const simd::SixBitAlphabet& alphabet, const std::uint8_t* p, const std::uint8_t* end) {
    unsigned char character[64] = {};
    for (unsigned b = 256; b-- > 0;) {
        if ((alphabet.values[b] & simd::no_character) == 0) character[alphabet.values[b]] = static_cast<unsigned char>(b);
    }
    std::vector<unsigned char> text;
    for (; p < end; ++p) {
        if (*p >= 0xF0 && end - p >= 2) {
            text.push_back(*++p);
        } else {
            text.push_back(character[*p & 63]);
        }
    }
    text.resize(text.size() / 4 * 4);
    return text;
}

inline void check_group_paths(const simd::SixBitAlphabet& alphabet, const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> text = group_text(alphabet, data, data + size);
    const std::size_t groups = text.size() / 4;
    auto decode = [&](simd::Path path, std::vector<unsigned char>& out) {
        out.assign(3 * groups + simd::group_slack, 0);
        return simd::decode_groups_by(path, alphabet, text.data(), groups, out.data());
    };
    std::vector<unsigned char> want, got;
    const std::size_t want_groups = decode(simd::Path::scalar, want);
    require(want_groups <= groups, "no more groups than the text holds");
    for (simd::Path path : {simd::Path::ssse3, simd::Path::avx2}) {
        if (!simd::processor_has(path)) continue;
        require(decode(path, got) == want_groups, "every path decodes the same groups");
        require(want_groups == 0 || std::memcmp(got.data(), want.data(), 3 * want_groups) == 0, "to the same bytes");
    }
}

}  // namespace fuzzing
