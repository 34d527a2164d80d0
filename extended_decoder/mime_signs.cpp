#include "mime_signs.hpp"

#include <algorithm>

namespace dezarnx {

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// text begins with prefix, ASCII letters in either case; prefix is in lower case.
bool starts_folded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) { return p == folded(t); });
}

bool equal_folded(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && starts_folded(text, lower);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view without_leading_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return text;
}

// A field name: printable ASCII but the colon, at least one byte.
bool is_field_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

void MimeSigns::look_at(const text::Piece& piece) {
    // The rest of a long line is no line of its own.
    if (!piece.at_line_start) return;
    // A line that another reader took is no part of the block as read here.
    if (piece.line_number != next_line_) {
        looking_ = false;
        return;
    }
    ++next_line_;
    const std::string_view line = piece.text;
    if (line.empty()) {
        looking_ = false;  // the block's end
        return;
    }
    if (piece.line_number == 1 && line.starts_with("From ")) return;
    if (is_blank(line.front())) {
        if (content_type_open_) look_at_field("content-type", without_leading_blanks(line));
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_field_name(line.substr(0, colon))) {
        looking_ = false;
        return;
    }
    look_at_field(line.substr(0, colon), without_leading_blanks(line.substr(colon + 1)));
}

void MimeSigns::look_at_field(std::string_view name, std::string_view value) {
    content_type_open_ = false;
    bool sign = false;
    if (equal_folded(name, "mime-version")) {
        sign = true;
    } else if (equal_folded(name, "content-type")) {
        // The value may begin on the next line, a continuation.
        content_type_open_ = value.empty();
        sign = starts_folded(value, "multipart/") || starts_folded(value, "message/partial");
    } else if (equal_folded(name, "content-transfer-encoding")) {
        sign = starts_folded(value, "base64") || starts_folded(value, "quoted-printable");
    }
    if (!sign) return;
    seen_ = true;
    looking_ = false;
}

}  // namespace dezarnx
