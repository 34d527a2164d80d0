// ASCII as mail's field values use it: names compared in any case, hex digits, and the
// escapes of two hex digits after a mark ("%41" in RFC 2231, "=41" in RFC 2047).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace mime {

constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower_ascii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lower_ascii(c); });
    return out;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// s with each mark followed by two hex digits (either case) made the byte they spell; a
// mark that starts no such escape stays, and so does everything else.
inline std::string hex_unescaped(std::string_view s, char mark) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == mark && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) << 4 | hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace mime
