// With -m, a file framed as uuencode may be xxencode: the two share their header and end
// lines, and the first good body line of a file decides which it is.
#pragma once

#include "line_decoder.hpp"
#include "xx_line_decoder.hpp"

#include <cstddef>

namespace dezarnx {

// One body line of such a file: its bytes, or line_refused. family and uu_check_mode
// belong to the file and start undecided.
inline int decode_uu_or_xx_line(xxencode::Family& family, UuCheckMode& uu_check_mode, const char* line, std::size_t length,
                                unsigned char* out) {
    auto uu_rule = [&uu_check_mode](const char* text, std::size_t n, unsigned char* to) {
        return decode_uu_line(text, n, to, uu_check_mode);
    };
    return xxencode::decode_uu_or_xx_line(family, uu_rule, line, length, out);
}

}  // namespace dezarnx
