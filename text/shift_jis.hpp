// Shift-JIS byte classes, for walking names and text byte by byte: a two-byte character
// is a lead byte and its partner, and none of its bytes is taken for a separator, quote,
// wildcard, dot or letter. Zarn text is Shift-JIS, and so is much of the Japanese mail
// that carries it.
#pragma once

#include <cstddef>

namespace text {

constexpr bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool is_trail_byte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Which byte a lead byte takes as its partner; each reader of text says which rule it
// follows.
enum class Partner {
    trail_byte,  // only a trail byte: a lead byte before any other byte stands alone
    any_byte,    // the next byte, whatever it is, unless the text ends there
};

// The bytes of the character at p, 1 or 2, in a text that ends with a NUL (which is never
// a partner).
constexpr std::size_t char_length(const unsigned char* p, Partner partner) {
    if (!is_lead_byte(p[0])) return 1;
    return (partner == Partner::trail_byte ? is_trail_byte(p[1]) : p[1] != '\0') ? 2 : 1;
}
inline std::size_t char_length(const char* p, Partner partner) {
    return char_length(reinterpret_cast<const unsigned char*>(p), partner);
}

}  // namespace text

// The zarn format's text is Shift-JIS: its code, and the readers of names and arguments
// built on it, walk it by these same classes.
namespace zarn {
using text::char_length;
using text::is_lead_byte;
using text::is_trail_byte;
using text::Partner;
}  // namespace zarn
