// Zarn text built by hand for the decoder's tests, from the alphabets and the packing rules
// alone, and the decoder's texts as they appear on standard error.
#pragma once

#include "decoder_messages.hpp"
#include "zarn_format.hpp"

#include <cstdio>
#include <string>

namespace decoder_testing {

inline std::string cell(const zarn::Cell& c) {
    return {static_cast<char>(c.lead), static_cast<char>(c.trail)};
}
inline std::string kanji(int n) { return cell(zarn::kanji_alphabet[n]); }
inline std::string kana(int n) { return cell(zarn::kana_alphabet[n]); }

// The cells of bytes in a type: 4649, 86 or 24, without line ends.
inline std::string cells_of(std::int16_t type, const std::string& bytes) {
    std::string s;
    if (type != zarn::type_86) {
        for (unsigned char b : bytes) {
            zarn::PairCells p = zarn::pack_pair(b);
            s += type == zarn::type_24 ? kana(p.first) + kana(p.second) : kanji(p.first) + kanji(p.second);
        }
        return s;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        auto at = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(bytes[i + k]) : 0; };
        zarn::GroupCells g = zarn::pack_group(at(0), at(1), at(2));
        s += kanji(g.c0) + kanji(g.c1);
        if (n > 1) s += kanji(g.c2);
        if (n > 2) s += kanji(g.c3);
    }
    return s;
}

// The body lines of bytes, each ended by CR LF: 18 bytes a line for pairs, 27 for groups.
inline std::string body_of(std::int16_t type, const std::string& bytes) {
    std::size_t per_line = type == zarn::type_86 ? 27 : 18;
    std::string s;
    for (std::size_t i = 0; i < bytes.size() || i == 0; i += per_line) {
        s += cells_of(type, bytes.substr(i, per_line)) + "\r\n";
        if (bytes.empty()) break;
    }
    return s;
}

inline std::string token_of(std::int16_t type) { return std::string(zarn::header_token(type)); }

inline std::string header(std::int16_t type, const std::string& name) {
    return "begin " + token_of(type) + " " + name + "\r\n";
}

inline std::string trailer(std::size_t size) {
    return "``\r\nend\r\nsize " + std::to_string(size) + "\r\nEND--cut here--cut here\r\n";
}

// One encoded file as the encoder writes it.
inline std::string zarn_text(std::int16_t type, const std::string& name, const std::string& bytes) {
    return header(type, name) + body_of(type, bytes) + trailer(bytes.size());
}

// Standard error while a file of n bytes is decoded, and once its decoder has returned.
inline std::string progress(std::size_t n) {
    std::string s;
    for (std::size_t k = 1024; k <= n; k += 1024) s += "\033[80D " + std::to_string(k);
    return s;
}
inline const std::string erase = dezarn::progress_erase;
inline std::string bytes_line(std::size_t n) { return " " + std::to_string(n) + " bytes.\n"; }
// A whole file that decoded and agreed with its size line.
inline std::string decoded(std::size_t n) { return progress(n) + erase + bytes_line(n); }

// A message in its Shift-JIS spelling, zero bytes from %c included.
template <typename... Args>
std::string message(const host::FixedText& text, Args... args) {
    char buffer[8192];
    int n = std::snprintf(buffer, sizeof buffer, text.shift_jis, args...);
    return std::string(buffer, static_cast<std::size_t>(n));
}
inline std::string message(const host::FixedText& text) { return text.shift_jis; }

}  // namespace decoder_testing
