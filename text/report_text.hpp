// What every reader's reports share: the plural of a count and a line printed into a string.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

namespace text {

// "1 byte", "2 bytes"; a count of 0 is "0 byte", as the reports have always said it.
template <typename Count>
const char* plural(Count n) {
    return n > 1 ? "s" : "";
}

// A report line printed by pattern, cut at 511 bytes.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, pattern, values...);
    return std::string(line, n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

}  // namespace text
