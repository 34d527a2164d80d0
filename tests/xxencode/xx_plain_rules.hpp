// The xx line rule done the plain way, each character searched in the alphabet, and an
// encoder written from the rules: the models the tests and the fuzzer hold the decoder to.
#pragma once

#include "xx_format.hpp"

#include <algorithm>
#include <string>

namespace xx_plain {

// The encoder: lines of 45 bytes and a shorter last one, each a length character and
// groups of four characters for three bytes (zeros after the end), then the line "+".
inline std::string encode(const std::string& bytes, const std::string& eol = "\n") {
    const std::string_view abc = xxencode::alphabet;
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 45) {
        const std::size_t n = std::min<std::size_t>(45, bytes.size() - at);
        text += abc[n];
        for (std::size_t g = 0; g < n; g += 3) {
            unsigned char b[3] = {};
            for (std::size_t k = 0; k < 3 && g + k < n; ++k) b[k] = static_cast<unsigned char>(bytes[at + g + k]);
            for (int v : {b[0] >> 2, (b[0] & 3) << 4 | b[1] >> 4, (b[1] & 15) << 2 | b[2] >> 6, b[2] & 63}) text += abc[static_cast<std::size_t>(v)];
        }
        text += eol;
    }
    return text + "+" + eol;
}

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
