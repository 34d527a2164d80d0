// The xx line rule done the plain way, each character searched in the alphabet: the model
// the tests and the fuzzer hold the decoder to.
#pragma once

#include "xx_format.hpp"

#include <string>

namespace xx_plain {

// The bytes of the line, or -1 as the decoder refuses it.
inline int decode(const std::string& line, std::string& out) {
    auto value = [&](std::size_t at) {
        const std::size_t v = at < line.size() ? xxencode::alphabet.find(line[at]) : std::string_view::npos;
        return v == std::string_view::npos ? -1 : static_cast<int>(v);
    };
    const int n = value(0);
    if (n < 0) return -1;
    std::size_t at = 1;
    for (int g = 0; g < (n + 2) / 3; ++g, at += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            if ((v[k] = value(at + static_cast<std::size_t>(k))) < 0) return -1;
        }
        out += static_cast<char>(v[0] << 2 | v[1] >> 4);
        out += static_cast<char>((v[1] << 4 | v[2] >> 2) & 255);
        out += static_cast<char>((v[2] << 6 | v[3]) & 255);
    }
    if (at < line.size() && line[at] != '\0' && line[at] != '\r' && line[at] != '\n') return -1;
    out.resize(static_cast<std::size_t>(n));
    return n;
}

}  // namespace xx_plain
