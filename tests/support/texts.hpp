// Texts the tests build and expect: zarn text made by hand from the alphabets and the
// packing rules alone, uuencode lines, the text dezarnx passes through of them, and the
// messages of dezarnx.
#pragma once

#include "alphabets.hpp"
#include "lines.hpp"
#include "packing.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace testing_support {

inline std::string cell(const zarn::Cell& c) { return {static_cast<char>(c.lead), static_cast<char>(c.trail)}; }
inline std::string kanji(int n) { return cell(zarn::kanji_alphabet[static_cast<std::size_t>(n)]); }
inline std::string kana(int n) { return cell(zarn::kana_alphabet[static_cast<std::size_t>(n)]); }

// The cells of bytes in a type: 4649, 86 or 24, without line ends.
inline std::string cells_of(std::int16_t type, const std::string& bytes) {
    std::string s;
    if (type != zarn::type_86) {
        for (char c : bytes) {
            zarn::PairCells p = zarn::pack_pair(static_cast<unsigned char>(c));
            s += type == zarn::type_24 ? kana(p.first) + kana(p.second) : kanji(p.first) + kanji(p.second);
        }
        return s;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        auto at = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(bytes[i + k]) : static_cast<unsigned char>(0); };
        zarn::GroupCells g = zarn::pack_group(at(0), at(1), at(2));
        s += kanji(g.c0) + kanji(g.c1);
        if (n > 1) s += kanji(g.c2);
        if (n > 2) s += kanji(g.c3);
    }
    return s;
}

// The body lines of bytes, each ended by CR LF: 18 bytes a line for pairs, 27 for groups.
inline std::string body_of(std::int16_t type, const std::string& bytes) {
    std::size_t per_line = type == zarn::type_86 ? zarn::group_bytes_per_line : zarn::pair_bytes_per_line;
    std::string s;
    for (std::size_t i = 0; i < bytes.size() || i == 0; i += per_line) {
        s += cells_of(type, bytes.substr(i, per_line)) + "\r\n";
        if (bytes.empty()) break;
    }
    return s;
}

// The same with line k ended by CR LF where crlf(k), else by LF (as text that lost some
// of its CRs on the way).
template <typename CrLf>
std::string body_with_ends(std::int16_t type, const std::string& bytes, CrLf crlf) {
    const std::string lines = body_of(type, bytes);
    std::string s;
    std::size_t k = 0;
    for (std::size_t at = 0; at < lines.size(); ++k) {
        const std::size_t cr = lines.find("\r\n", at);
        s += lines.substr(at, cr - at) + (crlf(k) ? "\r\n" : "\n");
        at = cr + 2;
    }
    return s;
}

inline std::string token_of(std::int16_t type) { return std::string(zarn::header_token(type)); }

inline std::string header(std::int16_t type, const std::string& name) {
    return "begin " + token_of(type) + " " + name + "\r\n";
}

// The end-of-body line and the rest of the trailer.
inline std::string trailer(std::size_t size) {
    return "``\r\nend\r\nsize " + std::to_string(size) + "\r\nEND--cut here--cut here\r\n";
}

// One encoded file as the encoder writes it.
inline std::string zarn_text(std::int16_t type, const std::string& name, const std::string& bytes) {
    return header(type, name) + body_of(type, bytes) + trailer(bytes.size());
}

// A uuencode line of up to 63 bytes, without line end: the length character, then the
// groups, zero as '`'.
inline std::string uu_line(const std::string& bytes) {
    auto uu_char = [](unsigned v) { return v == 0 ? '`' : static_cast<char>(v + 0x20); };
    std::string line(1, uu_char(static_cast<unsigned>(bytes.size())));
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        auto at = [&](std::size_t k) { return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u; };
        unsigned v = at(0) << 16 | at(1) << 8 | at(2);
        for (int shift = 18; shift >= 0; shift -= 6) line += uu_char(v >> shift & 63);
    }
    return line;
}

// uuencode lines of 45 bytes each (the last of the rest), each ended by LF.
inline std::string uu_body(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 45) text += uu_line(bytes.substr(i, 45)) + "\n";
    return text;
}

// The text with each CR LF turned into LF.
inline std::string lf_only(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) s += text[i];
    }
    return s;
}

// The text less the body lines of its zarn text: what dezarnx passes through of it. A
// body is every line after a header line up to the end-of-body line.
inline std::string without_body(const std::string& text) {
    std::string kept;
    bool in_body = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.starts_with(zarn::end_of_body_line)) in_body = false;
        if (!in_body) kept += line;
        if (line.starts_with(zarn::header_begin)) in_body = true;
        at = end;
    }
    return kept;
}

// What dezarnx says.
inline const std::string dezarnx_usage = "usage: dezarnx [-O output_dir] [-p strip_level] [-/UVknlm] file... [> ofile]\n";
inline const std::string output_deleted = "no `end' line, output file is deleted.\n";
inline const std::string output_kept = "no `end' line, output file is kept, because -k was specified.\n";
// A failure: "prog: can't verb `object'." and the system's reason for the errno.
inline std::string cant(const std::string& program, const std::string& verb, const std::string& object, int error) {
    return program + ": can't " + verb + " `" + object + "'. (" + std::strerror(error) + ")\n";
}

}  // namespace testing_support
