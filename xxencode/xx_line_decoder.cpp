/*
 * Decodes one xxencode line by handing its own alphabet to uuencode's framing, then lets nothing
 * but a line end follow the groups.
 */
#include "xx_line_decoder.hpp"

#include "uu_line_decoder.hpp"

namespace xxencode {

namespace {

bool is_line_end(char c) { return c == '\0' || c == '\n' || c == '\r'; }

}  // namespace

bool decode_xx_groups(const unsigned char* p, std::size_t groups, unsigned char* out) {
    return simd::decode_groups(characters, p, groups, out) == groups;
}

int decode_xx_line(const char* line, std::size_t length, unsigned char* out) {
    const int n = uuencode::decode_framed_groups(characters, line, length, out);
    if (n < 0) return -1;
    const std::size_t after = 1 + 4 * uuencode::framed_groups(n);
    // line[after] is read only when after is below length, since the framing has already refused
    // shorter lines.
    return after == length || is_line_end(line[after]) ? n : -1;
}

}  // namespace xxencode
