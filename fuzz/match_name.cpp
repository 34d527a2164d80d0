// match_name on any name and pattern: it ends soon, whatever the stars, and where the
// rules done the plain way stay short enough it agrees with them.
#include "fuzz_support.hpp"
#include "wildcard.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using Bytes = const unsigned char*;

bool is_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

unsigned next_char(Bytes& at) {
    unsigned c = *at++;
    if (is_lead(static_cast<unsigned char>(c)) && is_trail(*at)) c = c << 8 | *at++;
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool at_stop(Bytes n) { return *n == '\0' || *n == '.'; }
bool no_member(unsigned char c) { return c == '\0' || c == '.'; }

// The rules of the pattern elements, each star trying every end in turn.
int plain_match(Bytes n, Bytes p) {
    for (;;) {
        switch (*p) {
        case '\0': return *n == '\0' ? 1 : 0;
        case '*':
            ++p;
            for (;; next_char(n)) {
                if (int r = plain_match(n, p)) return r;
                if (at_stop(n)) return 0;
            }
        case '?':
            if (at_stop(n)) return 0;
            next_char(n);
            ++p;
            break;
        case '.':
            if (*n == '.') ++n;
            else if (*n != '\0') return 0;
            ++p;
            break;
        case '[': {
            if (at_stop(n)) return 0;
            unsigned c = next_char(n);
            bool negated = *++p == '^';
            if (negated) ++p;
            bool in = false;
            do {
                if (no_member(*p)) return -1;
                unsigned lo = next_char(p), hi = lo;
                if (p[0] == '-' && p[1] != ']') {
                    if (no_member(*++p)) return -1;
                    hi = next_char(p);
                }
                in = in || (lo <= c && c <= hi);
            } while (*p != ']');
            ++p;
            if (in == negated) return 0;
            break;
        }
        case xargs::list_marker: {
            if (at_stop(n)) return 0;
            ++p;
            Bytes best = nullptr;
            for (;;) {
                Bytes m = n;
                bool same = true;
                do {
                    if (no_member(*p)) return -1;
                    unsigned a = next_char(p);
                    same = same && *m != '\0' && next_char(m) == a;
                } while (*p != ',' && *p != '}');
                if (same && (best == nullptr || m > best)) best = m;
                if (*p++ == '}') break;
            }
            if (best == nullptr) return 0;
            n = best;
            break;
        }
        default:
            if (*n == '\0' || next_char(p) != next_char(n)) return 0;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte is the name's length (a directory entry's name is at most 255 bytes);
    // the name and the pattern follow, each up to a NUL byte.
    const std::size_t name_length = std::min<std::size_t>(data[0], size - 1);
    std::string name(reinterpret_cast<const char*>(data) + 1, name_length);
    std::string pattern(reinterpret_cast<const char*>(data) + 1 + name_length, size - 1 - name_length);
    name.resize(std::strlen(name.c_str()));
    pattern.resize(std::strlen(pattern.c_str()));

    const int r = xargs::match_name(name.c_str(), pattern.c_str());
    fuzzing::require(r >= -1 && r <= 1, "the result is 1, 0 or -1");
    // A run of stars matches what one star matches; the plain rules try every end of
    // every star, so they are asked only where that stays short. Inside a set or a list
    // a star is a character of its own, so only patterns without them are shortened.
    std::string single_stars = pattern;
    if (pattern.find_first_of(std::string("[") + static_cast<char>(xargs::list_marker)) == std::string::npos) {
        single_stars.erase(std::unique(single_stars.begin(), single_stars.end(),
                                       [](char a, char b) { return a == '*' && b == '*'; }),
                           single_stars.end());
    }
    if (std::count(single_stars.begin(), single_stars.end(), '*') <= 3 && name.size() <= 40) {
        fuzzing::require(r == plain_match(reinterpret_cast<Bytes>(name.c_str()), reinterpret_cast<Bytes>(single_stars.c_str())),
                         "match_name agrees with the plain rules");
    }
    return 0;
}
