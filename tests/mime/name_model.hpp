// RFC 2047 decoding done the plain way, with a regular expression over the whole text:
// the model decode_encoded_words is checked against.
#pragma once

#include "locale_names.hpp"
#include "mail_names.hpp"
#include "name_charsets.hpp"
#include "transfer_decoder_models.hpp"

#include <regex>
#include <string>
#include <vector>

namespace mime::models {

inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// Words are "=?" charset "?" B or Q "?" text "?=", without blanks, the leftmost first;
// blanks alone between two words go, and adjacent words of one charset (its language
// after '*' left out) are one run of bytes. Then each run is read in its charset.
inline std::string encoded_words(const std::string& text) {
    static const std::regex word(R"(=\?([^? \t\r\n]+)\?([BbQq])\?([^ \t\r\n]*?)\?=)");
    struct Run {
        std::string charset, bytes;
    };
    std::vector<Run> runs;
    std::size_t last = 0;
    bool after_word = false;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), word); m != std::sregex_iterator(); ++m) {
        const std::string between = text.substr(last, static_cast<std::size_t>(m->position()) - last);
        const bool blanks = between.find_first_not_of(" \t\r\n") == std::string::npos;
        std::string charset = lower((*m)[1]);
        charset = charset.substr(0, charset.find('*'));
        std::string encoded = (*m)[3];
        std::string bytes;
        if ((*m)[2] == "B" || (*m)[2] == "b") {
            bytes = base64(encoded);
        } else {
            for (char& c : encoded) c = c == '_' ? ' ' : c;
            for (std::size_t i = 0; i < encoded.size(); ++i) {
                if (encoded[i] == '=' && i + 2 < encoded.size() && hex_value(encoded[i + 1]) >= 0 && hex_value(encoded[i + 2]) >= 0) {
                    bytes += static_cast<char>(hex_value(encoded[i + 1]) * 16 + hex_value(encoded[i + 2]));
                    i += 2;
                } else {
                    bytes += encoded[i];
                }
            }
        }
        if (!(after_word && blanks) && !between.empty()) runs.push_back({"", between});
        if (after_word && blanks && runs.back().charset == charset) {
            runs.back().bytes += bytes;
        } else {
            runs.push_back({charset, bytes});
        }
        last = static_cast<std::size_t>(m->position() + m->length());
        after_word = true;
    }
    if (runs.empty()) return text;
    if (last < text.size()) runs.push_back({"", text.substr(last)});
    std::string utf8, raw;
    bool readable = true;
    for (const Run& r : runs) {
        raw += r.bytes;
        if (r.charset.empty()) {
            readable = readable && host::is_utf8(r.bytes);
            utf8 += r.bytes;
        } else if (auto t = name_to_utf8(r.bytes, r.charset)) {
            utf8 += *t;
        } else {
            readable = false;
        }
    }
    return readable ? dezarnx::mail_name_form(utf8).bytes : raw;
}

}  // namespace mime::models
