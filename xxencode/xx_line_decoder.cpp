#include "xx_line_decoder.hpp"

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace xxencode {

namespace {

// The character table with -1 spread to a flag that survives the OR of a group's values.
constexpr std::uint8_t not_xx = 0x80;
constexpr std::array<std::uint8_t, 256> flagged = [] {
    std::array<std::uint8_t, 256> v{};
    for (int b = 0; b < 256; ++b) v[static_cast<std::size_t>(b)] = values[static_cast<std::size_t>(b)] < 0 ? not_xx : static_cast<std::uint8_t>(values[static_cast<std::size_t>(b)]);
    return v;
}();

#if defined(__x86_64__)
// SSSE3 is not part of every x86-64 processor: it is used where the processor has it.
//
// A character is looked up by its two halves. Its high half picks a class, one bit, and
// the low half the set of classes in which it is no character; the value is the character
// plus the offset of its class ('-' one less than '+', the other member of its class).
// High halves 2 to 7 hold the alphabet: "+-", digits, A-O, P-Z, a-o, p-z.
constexpr std::array<std::uint8_t, 16> class_of_high = [] {
    std::array<std::uint8_t, 16> c{};
    for (int h = 0; h < 16; ++h) c[static_cast<std::size_t>(h)] = h >= 2 && h <= 7 ? static_cast<std::uint8_t>(1 << (h - 2)) : 0x80;
    return c;
}();
constexpr std::array<std::uint8_t, 16> refused_by_low = [] {
    std::array<std::uint8_t, 16> r{};
    for (std::size_t low = 0; low < 16; ++low) {
        std::uint8_t bits = 0x80;
        for (std::size_t h = 2; h <= 7; ++h) {
            if (values[h * 16 + low] < 0) bits = static_cast<std::uint8_t>(bits | 1u << (h - 2));
        }
        r[low] = bits;
    }
    return r;
}();
constexpr std::array<std::int8_t, 16> offset_of_high = [] {
    std::array<std::int8_t, 16> o{};
    for (int h = 2; h <= 7; ++h) {
        int first = h * 16;  // the class's first character
        while (values[static_cast<std::size_t>(first)] < 0) ++first;
        o[static_cast<std::size_t>(h)] = static_cast<std::int8_t>(values[static_cast<std::size_t>(first)] - first);
    }
    return o;
}();

template <typename T>
[[gnu::target("ssse3")]] inline __m128i table(const std::array<T, 16>& t) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data()));
}

// Four groups (sixteen characters) to their twelve bytes, stored as sixteen: the lanes
// that hold no xx character are nonzero.
[[gnu::target("ssse3")]] inline __m128i decode_four_groups(const unsigned char* p, unsigned char* out) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low_mask = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi32(x, 4), low_mask);
    const __m128i low = _mm_and_si128(x, low_mask);
    const __m128i refused = _mm_and_si128(_mm_shuffle_epi8(table(class_of_high), high), _mm_shuffle_epi8(table(refused_by_low), low));
    const __m128i offsets = _mm_shuffle_epi8(table(offset_of_high), high);
    const __m128i minus = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));  // -1 in its lanes
    const __m128i v = _mm_add_epi8(_mm_add_epi8(x, offsets), minus);
    // Each 16-bit lane: its first value times 64 plus its second; then each 32-bit lane:
    // the group's 24 bits, its first value highest; then the three bytes of each group.
    const __m128i pairs = _mm_maddubs_epi16(v, _mm_set1_epi16(0x0140));
    const __m128i bits = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(bits, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return refused;
}

// Four or more groups, four at a time; the last one to three are decoded again with the
// groups before them, which gives those the same bytes; nothing past the groups is read.
[[gnu::target("ssse3")]] bool decode_groups_ssse3(const unsigned char* p, std::size_t groups, unsigned char* out) {
    const std::size_t chars = 4 * groups;
    __m128i refused = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= chars; i += 16) refused = _mm_or_si128(refused, decode_four_groups(p + i, out + i / 4 * 3));
    if (i < chars) refused = _mm_or_si128(refused, decode_four_groups(p + chars - 16, out + 3 * groups - 12));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(refused, _mm_setzero_si128())) == 0xFFFF;
}

const bool has_ssse3 = [] {
    __builtin_cpu_init();  // this may run before the constructors of the runtime library
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

bool is_line_end(char c) { return c == '\0' || c == '\n' || c == '\r'; }

}  // namespace

bool decode_xx_groups_plain(const unsigned char* p, std::size_t groups, unsigned char* out) {
    unsigned flags = 0;
    for (std::size_t g = 0; g < groups; ++g, p += 4, out += 3) {
        const std::uint32_t a = flagged[p[0]], b = flagged[p[1]], c = flagged[p[2]], d = flagged[p[3]];
        flags |= a | b | c | d;
        const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
    }
    return (flags & not_xx) == 0;
}

bool decode_xx_groups(const unsigned char* p, std::size_t groups, unsigned char* out) {
#if defined(__x86_64__)
    if (groups >= 4 && has_ssse3) return decode_groups_ssse3(p, groups, out);
#endif
    return decode_xx_groups_plain(p, groups, out);
}

int decode_xx_line(const char* line, std::size_t length, unsigned char* out) {
    if (length == 0) return -1;
    const unsigned length_value = flagged[static_cast<unsigned char>(line[0])];
    if (length_value & not_xx) return -1;
    const int n = static_cast<int>(length_value);
    const std::size_t groups = static_cast<std::size_t>(n + 2) / 3;
    if (length < 1 + 4 * groups) return -1;
    if (length > 1 + 4 * groups && !is_line_end(line[1 + 4 * groups])) return -1;
    return decode_xx_groups(reinterpret_cast<const unsigned char*>(line) + 1, groups, out) ? n : -1;
}

}  // namespace xxencode
