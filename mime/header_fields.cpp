#include "header_fields.hpp"

#include "ascii.hpp"
#include "locale_names.hpp"
#include "shift_jis.hpp"

#include <algorithm>
#include <vector>

namespace mime {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// RFC 2045's token characters: printable ASCII but the blank and the tspecials.
bool is_token_char(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

// A cursor over one field value. Quoted strings and comments may hold Shift-JIS names
// written raw; where the value is not UTF-8, a lead byte and its trail byte are one
// character there, so the trail byte 5C of ソ or 表 is never taken for a backslash.
class ValueReader {
public:
    explicit ValueReader(std::string_view value) : s_(value), pairs_(!host::is_utf8(value)) {}

    bool at_end() const { return i_ >= s_.size(); }
    char peek() const { return s_[i_]; }
    void skip() { ++i_; }

    // Blanks and comments "(...)", nested, with their quoted pairs.
    void skip_blanks() {
        while (!at_end()) {
            if (is_blank(peek())) {
                ++i_;
            } else if (peek() == '(') {
                skip_comment();
            } else {
                return;
            }
        }
    }

    std::string_view token() {
        const std::size_t start = i_;
        while (!at_end() && is_token_char(peek())) ++i_;
        return s_.substr(start, i_ - start);
    }

    // After the opening quote: to the closing one (or the end). As mailers write them, a
    // backslash quotes only a quote or a backslash; any other stays, so an unquoted
    // Windows path keeps its separators.
    std::string quoted_string() {
        std::string out;
        ++i_;
        while (!at_end() && peek() != '"') {
            if (std::size_t n = character_length(); n == 2) {
                out.append(s_.substr(i_, 2));
                i_ += 2;
            } else if (peek() == '\\' && i_ + 1 < s_.size() && (s_[i_ + 1] == '"' || s_[i_ + 1] == '\\')) {
                out += s_[i_ + 1];
                i_ += 2;
            } else {
                out += s_[i_++];
            }
        }
        if (!at_end()) ++i_;
        return out;
    }

    // An unquoted value, leniently: to the next ';' or a comment after a blank, trailing
    // blanks removed (names with blanks are written so).
    std::string_view bare_value() {
        const std::size_t start = i_;
        while (!at_end() && peek() != ';' && !(peek() == '(' && i_ > start && is_blank(s_[i_ - 1]))) ++i_;
        std::size_t end = i_;
        while (end > start && is_blank(s_[end - 1])) --end;
        return s_.substr(start, end - start);
    }

    // Past the next ';' that stands outside quotes and comments, or to the end.
    void skip_past_semicolon() {
        while (!at_end()) {
            if (peek() == ';') {
                ++i_;
                return;
            }
            if (peek() == '"') {
                quoted_string();
            } else if (peek() == '(') {
                skip_comment();
            } else {
                i_ += character_length();
            }
        }
    }

private:
    std::size_t character_length() const {
        if (pairs_ && i_ + 1 < s_.size() && text::is_lead_byte(static_cast<unsigned char>(s_[i_])) &&
            text::is_trail_byte(static_cast<unsigned char>(s_[i_ + 1])))
            return 2;
        return 1;
    }

    void skip_comment() {
        std::size_t depth = 0;
        while (!at_end()) {
            const char c = peek();
            if (character_length() == 2) {
                i_ += 2;
                continue;
            }
            ++i_;
            if (c == '\\') {
                if (!at_end()) ++i_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return;
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    bool pairs_;
};

// Every parameter after the value's first ';', in order: f(attribute, value).
template <typename F>
void for_each_parameter(std::string_view value, F f) {
    ValueReader r(value);
    r.skip_past_semicolon();
    while (true) {
        r.skip_blanks();
        if (r.at_end()) return;
        if (r.peek() == ';') {
            r.skip();
            continue;
        }
        const std::string_view attribute = r.token();
        r.skip_blanks();
        if (attribute.empty() || r.at_end() || r.peek() != '=') {
            r.skip_past_semicolon();
            continue;
        }
        r.skip();
        r.skip_blanks();
        if (!r.at_end() && r.peek() == '"') {
            f(attribute, r.quoted_string());
        } else {
            f(attribute, std::string(r.bare_value()));
        }
        r.skip_past_semicolon();
    }
}

// charset'language'text: the charset and the text's bytes; without the two quotes, all
// of it is text.
ParameterText extended_value(std::string_view s) {
    const std::size_t first = s.find('\'');
    const std::size_t second = first == std::string_view::npos ? first : s.find('\'', first + 1);
    if (second == std::string_view::npos) return {hex_unescaped(s, '%'), ""};
    return {hex_unescaped(s.substr(second + 1), '%'), std::string(s.substr(0, first))};
}

struct Section {
    unsigned number;
    bool extended;
    std::string value;
};

// "*0", "*12*": the section's number and whether it is extended; nullopt for anything else.
std::optional<Section> section_of(std::string_view suffix) {
    if (suffix.size() < 2 || suffix[0] != '*') return std::nullopt;
    suffix.remove_prefix(1);
    const bool extended = suffix.back() == '*';
    if (extended) suffix.remove_suffix(1);
    if (suffix.empty()) return std::nullopt;
    unsigned number = 0;
    for (char c : suffix) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number >= max_sections) return std::nullopt;
    }
    return Section{number, extended, {}};
}

}  // namespace

MediaType media_type(std::string_view value) {
    ValueReader r(value);
    r.skip_blanks();
    const std::string_view type = r.token();
    r.skip_blanks();
    if (type.empty() || r.at_end() || r.peek() != '/') return {"text", "plain"};
    r.skip();
    r.skip_blanks();
    const std::string_view subtype = r.token();
    if (subtype.empty() || type.size() > 127 || subtype.size() > 127) return {"text", "plain"};
    return {lower_ascii(type), lower_ascii(subtype)};
}

std::string disposition_type(std::string_view value) {
    ValueReader r(value);
    r.skip_blanks();
    return lower_ascii(r.token());
}

std::optional<std::string> parameter(std::string_view value, std::string_view attribute) {
    std::optional<std::string> found;
    for_each_parameter(value, [&](std::string_view a, std::string v) {
        if (!found && equal_ignoring_case(a, attribute)) found = std::move(v);
    });
    return found;
}

std::optional<ParameterText> name_parameter(std::string_view value, std::string_view attribute) {
    std::optional<std::string> plain, extended;
    std::vector<std::optional<Section>> sections;  // by number, the first given of each
    for_each_parameter(value, [&](std::string_view a, std::string v) {
        if (a.size() < attribute.size() || !equal_ignoring_case(a.substr(0, attribute.size()), attribute)) return;
        const std::string_view suffix = a.substr(attribute.size());
        if (suffix.empty()) {
            if (!plain) plain = std::move(v);
        } else if (suffix == "*") {
            if (!extended) extended = std::move(v);
        } else if (auto section = section_of(suffix)) {
            if (sections.size() <= section->number) sections.resize(section->number + 1);
            if (!sections[section->number]) {
                section->value = std::move(v);
                sections[section->number] = std::move(section);
            }
        }
    });
    if (extended) return extended_value(*extended);
    // The sections in order from 0 to the first one missing.
    if (!sections.empty() && sections[0]) {
        ParameterText joined = sections[0]->extended ? extended_value(sections[0]->value) : ParameterText{sections[0]->value, ""};
        for (std::size_t n = 1; n < sections.size() && sections[n]; ++n)
            joined.bytes += sections[n]->extended ? hex_unescaped(sections[n]->value, '%') : sections[n]->value;
        return joined;
    }
    if (plain) return ParameterText{*plain, ""};
    return std::nullopt;
}

TransferEncoding transfer_encoding(std::string_view value) {
    ValueReader r(value);
    r.skip_blanks();
    const std::string name = lower_ascii(r.token());
    if (name.empty() || name == "7bit" || name == "8bit" || name == "binary") return TransferEncoding::identity;
    if (name == "base64") return TransferEncoding::base64;
    if (name == "quoted-printable") return TransferEncoding::quoted_printable;
    if (name == "x-uuencode" || name == "x-uue" || name == "uuencode" || name == "uue" || name == "x-uu")
        return TransferEncoding::uuencode;
    if (name == "x-yenc" || name == "yenc") return TransferEncoding::yenc;
    return TransferEncoding::unknown;
}

}  // namespace mime
