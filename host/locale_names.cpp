#include "locale_names.hpp"

#include "charset.hpp"
#include "shift_jis.hpp"

#include <optional>

namespace host {

namespace {

unsigned char byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// The length of the well-formed UTF-8 sequence at the front of text, or 0.
std::size_t utf8_sequence(std::string_view text) {
    // Reads the first byte unasked, so the callers make sure that text is not empty.
    unsigned char first = byte_at(text, 0);
    if (first < 0x80) return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and 0x80 to 0xBF only continue a
    // sequence, so all of these end in 0.
    if (first >= 0xC2 && first <= 0xDF) {
        n = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        n = 3;
        if (first == 0xE0) low = 0xA0;   // shorter forms
        if (first == 0xED) high = 0x9F;  // surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        n = 4;
        if (first == 0xF0) low = 0x90;   // shorter forms
        if (first == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first, which keeps the later reads inside text. E3 81 82 gives 3; E0 80
    // 80 gives 0, as its second byte is below A0.
    if (text.size() < n || byte_at(text, 1) < low || byte_at(text, 1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (byte_at(text, i) < 0x80 || byte_at(text, i) > 0xBF) return 0;
    }
    return n;
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool is_ascii_character(std::string_view text, std::size_t length) { return length == 1 && byte_at(text, 0) < 0x80; }

// Whether a conversion kept the characters one for one: as many in the result as in the
// text, each ASCII one where it was and nothing else turned into ASCII. iconv is not
// trusted with this: glibc drops the Unicode tag characters silently, and code page 932
// makes the yen sign a backslash. With ascii_forms, the yen sign and the overline may
// take the ASCII bytes code page 932 gives them.
bool same_characters(std::string_view text, Spelling from, std::string_view result, Spelling to,
                     bool ascii_forms = false) {
    while (!text.empty() && !result.empty()) {
        std::size_t n = character_length(text, from);
        std::size_t m = character_length(result, to);
        bool ascii = is_ascii_character(text, n);
        bool as_ascii = is_ascii_character(result, m);
        if (ascii_forms && !ascii && as_ascii)
            as_ascii = !((text.substr(0, n) == "\xc2\xa5" && result[0] == '\\') ||
                         (text.substr(0, n) == "\xe2\x80\xbe" && result[0] == '~'));
        if (ascii != as_ascii || (ascii && text[0] != result[0])) return false;
        text.remove_prefix(n);
        result.remove_prefix(m);
    }
    return text.empty() && result.empty();
}

// Code page 932 text of the characters it has for its own: none of the user-defined area.
bool is_shift_jis_text(std::string_view bytes) {
    std::optional<std::string> spelling = convert_charset(bytes, code_page_932, utf8);
    if (!spelling || !same_characters(bytes, Spelling::in_shift_jis, *spelling, Spelling::in_utf8)) return false;
    for (std::size_t n; !bytes.empty(); bytes.remove_prefix(n)) {
        n = character_length(bytes, Spelling::in_shift_jis);
        if (n == 2 && byte_at(bytes, 0) >= 0xF0 && byte_at(bytes, 0) <= 0xF9) return false;
    }
    return true;
}

// UTF-8 text of characters code page 932 has, the yen sign and the overline included.
bool has_code_page_932_characters(std::string_view utf8_text) {
    std::optional<std::string> form = convert_charset(utf8_text, utf8, code_page_932);
    return form && same_characters(utf8_text, Spelling::in_utf8, *form, Spelling::in_shift_jis, true);
}

}  // namespace

std::size_t character_length(std::string_view text, Spelling spelling) {
    if (text.empty()) return 0;
    if (spelling == Spelling::in_utf8) {
        std::size_t n = utf8_sequence(text);
        // A malformed byte counts as 1, so that a loop stepping by this length moves on.
        return n > 0 ? n : 1;
    }
    // A lead byte at the very end, or before a byte that is no trail byte, stands alone as 1.
    return text.size() >= 2 && zarn::is_lead_byte(byte_at(text, 0)) && zarn::is_trail_byte(byte_at(text, 1)) ? 2 : 1;
}

std::size_t whole_characters(std::string_view text, std::size_t limit, Spelling spelling) {
    std::size_t kept = 0;
    while (kept < text.size()) {
        std::size_t n = character_length(text.substr(kept), spelling);
        // With three characters of 2 bytes and a limit of 5, kept stops at 4.
        if (kept + n > limit) break;
        kept += n;
    }
    return kept;
}

bool is_utf8(std::string_view text) {
    for (std::size_t n; !text.empty(); text.remove_prefix(n)) {
        n = utf8_sequence(text);
        if (n == 0) return false;
    }
    return true;
}

std::optional<std::string> code_page_932_form(std::string_view utf8_text) {
    // Checked first so that same_characters steps over whole sequences, not stray bytes.
    if (!is_utf8(utf8_text)) return std::nullopt;
    std::optional<std::string> form = convert_charset(utf8_text, utf8, code_page_932);
    if (!form || !same_characters(utf8_text, Spelling::in_utf8, *form, Spelling::in_shift_jis)) return std::nullopt;
    return form;
}

std::optional<std::string> utf8_spelling(std::string_view code_page_932_text) {
    std::optional<std::string> spelling = convert_charset(code_page_932_text, code_page_932, utf8);
    if (!spelling || !same_characters(code_page_932_text, Spelling::in_shift_jis, *spelling, Spelling::in_utf8)) {
        return std::nullopt;
    }
    return spelling;
}

Spelling name_reading(std::string_view name) {
    if (is_ascii(name) || !is_utf8(name)) return Spelling::in_shift_jis;
    if (!is_shift_jis_text(name) || has_code_page_932_characters(name)) return Spelling::in_utf8;
    return Spelling::in_shift_jis;
}

std::size_t format_character_length(std::string_view text) {
    if (text.size() < 3) return 0;
    const unsigned char a = byte_at(text, 0), b = byte_at(text, 1), c = byte_at(text, 2);
    const bool format = (a == 0xE2 && b == 0x80 && ((c >= 0x8B && c <= 0x8F) || (c >= 0xAA && c <= 0xAE))) ||
                        (a == 0xE2 && b == 0x81 && c >= 0xA0 && c <= 0xA9) || (a == 0xEF && b == 0xBB && c == 0xBF);
    return format ? 3 : 0;
}

std::size_t format_character_length(std::string_view text, Spelling spelling) {
    const std::size_t n = format_character_length(text);
    if (n == 0 || spelling == Spelling::in_utf8) return n;
    // In Shift-JIS its first two bytes are a character; its last may lead another.
    if (character_length(text.substr(n - 1), Spelling::in_shift_jis) == 1) return n;
    const unsigned char partner = byte_at(text, n);
    return partner < 0x80 && partner != '\\' ? n : n + 1;
}

std::size_t c1_control_length(std::string_view text) {
    return text.size() >= 2 && byte_at(text, 0) == 0xC2 && byte_at(text, 1) >= 0x80 && byte_at(text, 1) <= 0x9F ? 2 : 0;
}

std::string without_format_characters(std::string_view name, Spelling spelling) {
    std::string kept;
    for (std::size_t n; !name.empty(); name.remove_prefix(n)) {
        n = format_character_length(name, spelling);
        if (n > 0) {
            kept += '_';
        } else {
            n = character_length(name, spelling);
            kept.append(name.substr(0, n));
        }
    }
    return kept;
}

SpelledName LocaleNames::shift_jis_form(std::string_view name) const {
    if (!follow_locale_ || name_reading(name) == Spelling::in_shift_jis) return {std::string(name), Spelling::in_shift_jis};
    std::optional<std::string> form = code_page_932_form(name);
    if (!form) return {std::string(name), Spelling::in_utf8};
    return {std::move(*form), Spelling::in_shift_jis};
}

SpelledName LocaleNames::local_spelling(const SpelledName& name) const {
    if (!follow_locale_ || name.spelling == Spelling::in_utf8) return name;
    // ASCII bytes are kept without conversion; only the tag changes.
    if (is_ascii(name.bytes)) return {name.bytes, Spelling::in_utf8};
    std::optional<std::string> spelling = utf8_spelling(name.bytes);
    if (!spelling) return name;
    return {std::move(*spelling), Spelling::in_utf8};
}

}  // namespace host
