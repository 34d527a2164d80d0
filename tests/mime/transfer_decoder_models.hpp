// The transfer encodings done the plain way, over a whole text at once: the models the
// streaming decoders are checked against, in the tests and in the fuzzers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mime::models {

inline constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The characters of the alphabet up to a '=' that stands after two or three characters
// of a quantum, each worth its place in the alphabet; a last quantum of two or three
// characters gives one or two bytes.
inline std::string base64(std::string_view text) {
    std::string values;
    for (char c : text) {
        if (c == '=' && values.size() % 4 >= 2) break;
        const std::size_t v = base64_alphabet.find(c);
        if (c != '\0' && v != std::string_view::npos) values += static_cast<char>(v);
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < values.size(); i += 4) {
        unsigned v = 0;
        const std::size_t n = std::min<std::size_t>(4, values.size() - i);
        for (std::size_t k = 0; k < 4; ++k) v = v << 6 | (k < n ? static_cast<unsigned>(values[i + k]) : 0u);
        for (std::size_t k = 0; k + 1 < n; ++k) out += static_cast<char>(v >> (16 - 8 * k));
    }
    return out;
}

// Base64 in lines of line_length characters, each ended by CR LF; 0: one line without end.
inline std::string base64_encode(std::string_view bytes, std::size_t line_length) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = 0;
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) text += k <= n ? base64_alphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    if (line_length == 0) return text;
    std::string lines;
    for (std::size_t i = 0; i < text.size(); i += line_length) lines += text.substr(i, line_length) + "\r\n";
    return lines;
}

struct QpLine {
    std::string bytes;
    bool soft;  // the line joins the next
};

inline int hex_value(char c) {
    const std::string_view digits = "0123456789ABCDEF", lower = "0123456789abcdef";
    if (digits.find(c) != std::string_view::npos) return static_cast<int>(digits.find(c));
    if (lower.find(c) != std::string_view::npos) return static_cast<int>(lower.find(c));
    return -1;
}

// One line of quoted-printable (its line end removed). The blanks that end it go, and an
// '=' before them makes a soft break; a decoder that holds at most 256 of them gives out
// all but the last 1 to 256 of a longer run, and then the '=' is text.
inline QpLine quoted_printable_line(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    const std::size_t run = line.size() - end;
    const std::size_t dropped = run == 0 ? 0 : (run - 1) % 256 + 1;
    bool soft = false;
    std::string_view text = line.substr(0, line.size() - dropped);
    if (run <= 256 && end > 0 && line[end - 1] == '=') {
        soft = true;
        text = line.substr(0, end - 1);
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) << 4 | hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return {out, soft};
}

}  // namespace mime::models
