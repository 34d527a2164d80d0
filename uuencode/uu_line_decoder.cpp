#include "uu_line_decoder.hpp"

namespace uuencode {

namespace {

inline int uu_value(char c) {
    const unsigned v = code_characters.values[static_cast<unsigned char>(c)];
    return v & simd::no_character ? -1 : static_cast<int>(v);
}

inline bool is_sequence_letter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

bool decode_uu_groups(const unsigned char* p, std::size_t groups, unsigned char* out) {
    return simd::decode_groups(code_characters, p, groups, out) == groups;
}

int decode_framed_groups(const simd::SixBitAlphabet& alphabet, const char* line, std::size_t length, unsigned char* out) {
    if (length == 0) return line_refused;
    const unsigned n = alphabet.values[static_cast<unsigned char>(line[0])];
    if (n & simd::no_character) return line_refused;
    const std::size_t groups = framed_groups(static_cast<int>(n));
    if (length < 1 + 4 * groups) return line_refused;
    const auto* p = reinterpret_cast<const unsigned char*>(line) + 1;
    return simd::decode_groups(alphabet, p, groups, out) == groups ? static_cast<int>(n) : line_refused;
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
    // All three bytes of the last group are stored, even where len needs fewer.
    const int len = decode_framed_groups(code_characters, line, length, out);
    if (len < 0) return line_refused;
    const std::size_t groups = framed_groups(len);
    // The common line carries no mark and ends right after its groups.
    const char* after = line + 1 + 4 * groups;
    const char* end = line + length;
    if (uu_check_mode == UuCheckMode::none && (after == end || is_line_end(*after))) return len;
    return accept_trailing_mark(line + 1, groups, end, out, uu_check_mode) ? len : line_refused;
}

}  // namespace uuencode
