// The yEnc data rule done the plain way on a whole line: the model the tests and the
// fuzzer hold the decoder to, whatever pieces it is given.
#pragma once

#include <string>

namespace yenc_plain {

// The line end dropped, then one of two dots at the start; each byte less 42, an escaped
// one less 106; CR and LF inside are no data, and an escape before one, or at the end,
// escapes nothing.
inline std::string decode(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.starts_with("..")) line.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r' || line[i] == '\n') continue;
        if (line[i] != '=') {
            out += static_cast<char>(line[i] - 42);
        } else if (i + 1 < line.size() && line[i + 1] != '\r' && line[i + 1] != '\n') {
            out += static_cast<char>(line[++i] - 106);
        }
    }
    return out;
}

}  // namespace yenc_plain
