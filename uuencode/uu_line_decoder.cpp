#include "uu_line_decoder.hpp"

#include <array>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace uuencode {

namespace {

// uuencode code characters: 0x20 to 0x60 and the letter f, each worth (byte - 0x20) & 63.
// Every other byte has the flag not_code, which survives the OR of a group's values.
constexpr std::uint8_t not_code = 0x80;
constexpr std::array<std::uint8_t, 256> uu_codes = [] {
    std::array<std::uint8_t, 256> v{};
    for (std::size_t b = 0; b < v.size(); ++b)
        v[b] = (b >= 0x20 && b <= 0x60) || b == 'f' ? static_cast<std::uint8_t>((b - 0x20) & 63) : not_code;
    return v;
}();

inline int uu_value(char c) {
    const unsigned v = uu_codes[static_cast<unsigned char>(c)];
    return v & not_code ? -1 : static_cast<int>(v);
}

#if defined(__x86_64__)
// SSSE3 is not part of every x86-64 processor: it is used where the processor has it.

// Four groups (sixteen code characters) to their twelve bytes, stored as sixteen: the
// mask of the bytes that are code characters.
[[gnu::target("ssse3")]] inline __m128i decode_uu_four_groups(const unsigned char* p, unsigned char* out) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i t = _mm_sub_epi8(x, _mm_set1_epi8(0x20));
    // 0x20 to 0x60 leave at most 0x40 here; the letter f is the one code character above.
    const __m128i is_code = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(0x40)), t),
                                         _mm_cmpeq_epi8(x, _mm_set1_epi8('f')));
    const __m128i values = _mm_and_si128(t, _mm_set1_epi8(0x3F));
    // Each 16-bit lane: its first value times 64 plus its second; then each 32-bit lane:
    // the group's 24 bits, its first value highest.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi16(0x0140));
    const __m128i bits = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    // The three bytes of each group, highest first, one group after the other.
    const __m128i bytes = _mm_shuffle_epi8(bits, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return is_code;
}

// Four or more groups, four at a time.
[[gnu::target("ssse3")]] bool decode_uu_groups_ssse3(const unsigned char* p, std::size_t groups, unsigned char* out) {
    const std::size_t chars = 4 * groups;
    __m128i is_code = _mm_set1_epi8(-1);
    std::size_t i = 0;
    for (; i + 16 <= chars; i += 16) is_code = _mm_and_si128(is_code, decode_uu_four_groups(p + i, out + i / 4 * 3));
    // The last one to three groups are decoded with the groups before them, which gives
    // those the same bytes again; nothing past the groups is read.
    if (i < chars) is_code = _mm_and_si128(is_code, decode_uu_four_groups(p + chars - 16, out + 3 * groups - 12));
    return _mm_movemask_epi8(is_code) == 0xFFFF;
}

const bool has_ssse3 = [] {
    __builtin_cpu_init();  // this may run before the constructors of the runtime library
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

inline bool is_sequence_letter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

bool decode_uu_groups_plain(const unsigned char* p, std::size_t groups, unsigned char* out) {
    unsigned flags = 0;
    for (std::size_t g = 0; g < groups; ++g, p += 4, out += 3) {
        const std::uint32_t a = uu_codes[p[0]], b = uu_codes[p[1]], c = uu_codes[p[2]], d = uu_codes[p[3]];
        flags |= a | b | c | d;
        const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
    }
    return (flags & not_code) == 0;
}

bool decode_uu_groups(const unsigned char* p, std::size_t groups, unsigned char* out) {
#if defined(__x86_64__)
    if (groups >= 4 && has_ssse3) return decode_uu_groups_ssse3(p, groups, out);
#endif
    return decode_uu_groups_plain(p, groups, out);
}

namespace {

// The two sums a check character may match: of the decoded bytes (all three of every
// group) and of the code characters' values, both modulo 64.
struct UuSums {
    unsigned bytes, chars;
};

UuSums uu_sums(const char* groups_start, std::size_t groups, const unsigned char* decoded) {
    unsigned bytes = 0, chars = 0;
    for (std::size_t i = 0; i < 3 * groups; ++i) bytes += decoded[i];
    for (std::size_t i = 0; i < 4 * groups; ++i) chars += static_cast<unsigned>(uu_value(groups_start[i]));
    return {bytes & 63, chars & 63};
}

bool is_line_end(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// What follows the groups up to the end: the trailing mark the mode asks for (or, while
// it is undecided, any mark, which decides it), then the line's end (a NUL, LF or CR).
// True when the line is accepted.
bool accept_trailing_mark(const char* groups_start, std::size_t groups, const char* end, const unsigned char* decoded,
                          UuCheckMode& mode) {
    const char* mark = groups_start + 4 * groups;
    auto next = [&] { return mark < end ? *mark : '\0'; };
    auto is_check = [&](char c) {
        if (uu_value(c) < 0) return false;
        const unsigned v = static_cast<unsigned>(uu_value(c));
        const UuSums sums = uu_sums(groups_start, groups, decoded);
        return v == sums.bytes || v == sums.chars;
    };
    UuCheckMode candidate = mode;
    switch (mode) {
    case UuCheckMode::undecided:
        if (uu_value(next()) >= 0) {
            if (!is_check(next())) return false;
            ++mark;
            candidate = UuCheckMode::check_character;
        } else if (is_sequence_letter(next())) {
            ++mark;
            candidate = UuCheckMode::sequence_letter;
        } else {
            candidate = UuCheckMode::none;
        }
        break;
    case UuCheckMode::check_character:
        if (!is_check(next())) return false;
        ++mark;
        break;
    case UuCheckMode::sequence_letter:
        if (!is_sequence_letter(next())) return false;
        ++mark;
        break;
    case UuCheckMode::none:
        break;
    }
    if (!is_line_end(next())) return false;
    mode = candidate;
    return true;
}

}  // namespace

int decode_uu_line(const char* line, std::size_t length, unsigned char* out, UuCheckMode& uu_check_mode) {
    if (length == 0) return line_refused;
    const int len = uu_value(line[0]);
    if (len < 0) return line_refused;
    const std::size_t groups = static_cast<std::size_t>(len + 2) / 3;
    if (length < 1 + 4 * groups) return line_refused;
    // All three bytes of the last group are stored, even where len needs fewer.
    if (!decode_uu_groups(reinterpret_cast<const unsigned char*>(line) + 1, groups, out)) return line_refused;
    // The common line carries no mark and ends right after its groups.
    const char* after = line + 1 + 4 * groups;
    const char* end = line + length;
    if (uu_check_mode == UuCheckMode::none && (after == end || is_line_end(*after))) return len;
    return accept_trailing_mark(line + 1, groups, end, out, uu_check_mode) ? len : line_refused;
}

}  // namespace uuencode
