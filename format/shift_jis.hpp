// Shift-JIS byte classes, for walking names and text byte by byte: a two-byte character
// is a lead byte and its partner, and none of its bytes is taken for a separator, quote,
// wildcard, dot or letter. Whether a lead byte also takes a partner that is not a trail
// byte is the caller's rule.
#pragma once

namespace zarn {

constexpr bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool is_trail_byte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

}  // namespace zarn
