/*
 * Decides whether a Mac file name is Japanese or Mac Roman and returns its bytes with their
 * spelling. A Japanese name keeps its bytes apart from separators; any other goes through the
 * table to UTF-8, loses its separators, and is then turned into code page 932 if it has such a
 * form. Both ways share one separator pass, told whether to step over two-byte characters.
 */
#include "mac_names.hpp"

#include "locale_names.hpp"

#include <array>
#include <cstdint>

namespace binhex {

namespace {

// The characters of 0x80 to 0xFF in Mac Roman, by Apple's table (0xDB the euro sign,
// 0xF0 the Apple logo in the private use area).
constexpr std::array<char16_t, 128> mac_roman_high = {
    u'Ä', u'Å', u'Ç', u'É', u'Ñ', u'Ö', u'Ü', u'á', u'à', u'â', u'ä', u'ã', u'å', u'ç', u'é', u'è',
    u'ê', u'ë', u'í', u'ì', u'î', u'ï', u'ñ', u'ó', u'ò', u'ô', u'ö', u'õ', u'ú', u'ù', u'û', u'ü',
    u'†', u'°', u'¢', u'£', u'§', u'•', u'¶', u'ß', u'®', u'©', u'™', u'´', u'¨', u'≠', u'Æ', u'Ø',
    u'∞', u'±', u'≤', u'≥', u'¥', u'µ', u'∂', u'∑', u'∏', u'π', u'∫', u'ª', u'º', u'Ω', u'æ', u'ø',
    u'¿', u'¡', u'¬', u'√', u'ƒ', u'≈', u'∆', u'«', u'»', u'…', u'\u00A0', u'À', u'Ã', u'Õ', u'Œ', u'œ',
    u'–', u'—', u'“', u'”', u'‘', u'’', u'÷', u'◊', u'ÿ', u'Ÿ', u'⁄', u'€', u'‹', u'›', u'ﬁ', u'ﬂ',
    u'‡', u'·', u'‚', u'„', u'‰', u'Â', u'Ê', u'Á', u'Ë', u'È', u'Í', u'Î', u'Ï', u'Ì', u'Ó', u'Ô',
    u'\uF8FF', u'Ò', u'Ú', u'Û', u'Ù', u'ı', u'ˆ', u'˜', u'¯', u'˘', u'˙', u'˚', u'¸', u'˝', u'˛', u'ˇ',
};

// Three bytes are the longest form needed, as the table holds 16-bit units and no surrogates.
// U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Valid code page 932, with a two-byte character in it.
bool is_japanese(std::string_view name) {
    bool two_byte = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (is_lead_byte(static_cast<unsigned char>(name[i]))) {
            two_byte = true;
            // The trail byte is skipped, since it may itself lie in the lead range and would shift
            // the pairing of what follows.
            ++i;
        }
    }
    return two_byte && host::utf8_spelling(name).has_value();
}

// '/' and '\' as the ASCII bytes they are (a trail byte of code page 932 may be 0x5C).
std::string without_separators(std::string name, bool japanese) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (japanese && is_lead_byte(static_cast<unsigned char>(name[i]))) {
            // In 83 5C the second byte belongs to the character; replacing it would change the
            // name.
            ++i;
        } else if (name[i] == '/' || name[i] == '\\') {
            name[i] = '_';
        }
    }
    return name;
}

}  // namespace

std::string mac_roman_to_utf8(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Byte 0x8E takes entry 14, 'é'. The unsigned copy keeps high bytes from becoming negative
        // indexes.
        append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{mac_roman_high[b - 0x80u]});
    }
    return out;
}

host::SpelledName spelled_mac_name(std::string_view name) {
    if (is_japanese(name)) return {without_separators(std::string(name), true), host::Spelling::in_shift_jis};
    std::string utf8 = without_separators(mac_roman_to_utf8(name), false);
    // Separators are gone before this conversion, because afterwards a 0x5C could be half of a
    // character. In UTF-8 the plain scan is enough: bytes of longer characters are all 0x80 or
    // above.
    if (std::optional<std::string> form = host::code_page_932_form(utf8)) return {std::move(*form), host::Spelling::in_shift_jis};
    return {std::move(utf8), host::Spelling::in_utf8};
}

std::string mac_name_form(std::string_view name) { return spelled_mac_name(name).bytes; }

}  // namespace binhex
