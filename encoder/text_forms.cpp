/*
 * Provides the written form of the text in each charset: tables that turn data bits into ready
 * cell bytes, and conversions for file names. text_form and cell_forms fill a slot on its first
 * request and keep it for the rest of the run, so later calls return the same object and the
 * pointers inside a TextForm stay valid. Names do not use the tables; they are converted whole by
 * name_in, or by iso_2022_jp_form alone.
 */
#include "text_forms.hpp"

#include "alphabets.hpp"
#include "lines.hpp"
#include "reencoded_forms.hpp"

#include <cstring>
#include <memory>

namespace enzarn {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr std::string_view to_jis_x0208 = "\x1B$B";
constexpr std::string_view to_ascii = "\x1B(B";

// A cell's bytes in a set: its Shift-JIS bytes, its JIS X 0208 code, or its character
// in UTF-8 (every cell lies between U+0800 and U+FFFF).
zarn::Cell two_byte_form(const zarn::Cell& cell, TextCharset charset) {
    // UTF-8 cells pass unchanged too; make_cell_forms takes their bytes from utf8_form instead.
    if (charset != TextCharset::iso_2022_jp) return cell;
    const std::uint16_t jis = zarn::jis_code(cell);
    return {static_cast<unsigned char>(jis >> 8), static_cast<unsigned char>(jis & 0xFF), cell.code_point};
}

// U+4E00 gives E4 B8 80. The fixed E0 lead suits only characters that take three bytes; the fourth
// byte is filler, which the joined tables leave out.
std::array<unsigned char, 4> utf8_form(char32_t c) {
    return {static_cast<unsigned char>(0xE0 | c >> 12), static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)),
            static_cast<unsigned char>(0x80 | (c & 0x3F)), 0};
}

template <std::size_t N>
std::unique_ptr<CellForms> make_cell_forms(const std::array<zarn::Cell, N>& alphabet, TextCharset charset) {
    auto forms = std::make_unique<CellForms>();
    const std::size_t b = charset == TextCharset::utf8 ? 3 : 2;
    forms->cell_bytes = b;
    std::array<zarn::Cell, zarn::cell_values> two_byte{};
    for (std::size_t v = 0; v < zarn::cell_values; ++v) {
        two_byte[v] = two_byte_form(alphabet[v], charset);
        forms->cells[v] = b == 3 ? utf8_form(alphabet[v].code_point)
                                 : std::array<unsigned char, 4>{two_byte[v].lead, two_byte[v].trail, 0, 0};
    }
    // The two cells stand b bytes apart with no gap: byte C5 is cell 3, from its top two bits,
    // then cell 5, from its low six.
    for (std::size_t byte = 0; byte < 256; ++byte) {
        std::memcpy(forms->pair_units[byte].data(), forms->cells[byte >> 6].data(), b);
        std::memcpy(forms->pair_units[byte].data() + b, forms->cells[byte & 63].data(), b);
    }
    // Each index is 12 bits, half of three data bytes, and splits into two cells of six bits.
    for (std::size_t v = 0; v < 4096; ++v) {
        std::memcpy(forms->half_groups[v].data(), forms->cells[v >> 6].data(), b);
        std::memcpy(forms->half_groups[v].data() + b, forms->cells[v & 63].data(), b);
    }
    // Rows are built only for two-byte cells and stay empty for UTF-8.
    if (b == 2) forms->rows.emplace(two_byte.data());
    return forms;
}

const CellForms& cell_forms(TextCharset charset, bool kana) {
    static std::unique_ptr<CellForms> built[3][2];
    // The charset's number is the index, so a further charset needs more slots here and in
    // text_form.
    std::unique_ptr<CellForms>& forms = built[static_cast<int>(charset)][kana ? 1 : 0];
    if (!forms) forms = kana ? make_cell_forms(zarn::kana_alphabet, charset) : make_cell_forms(zarn::kanji_alphabet, charset);
    return *forms;
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

const CellForms& TextForm::cells_of(std::int16_t type) const { return type == zarn::type_24 ? *kana : *kanji; }

const TextForm& text_form(TextCharset charset) {
    static std::unique_ptr<TextForm> forms[3];
    std::unique_ptr<TextForm>& form = forms[static_cast<int>(charset)];
    if (!form) {
        const bool jis = charset == TextCharset::iso_2022_jp;
        // Both alphabets are built at the first request, whichever type is encoded.
        form = std::make_unique<TextForm>(TextForm{charset, jis ? to_jis_x0208 : "", jis ? to_ascii : "",
                                                   &cell_forms(charset, false), &cell_forms(charset, true)});
    }
    return *form;
}

// Escapes are written only where the text changes between ASCII and kanji: 88 9F 61 becomes ESC $
// B, 30 21, ESC ( B, 61.
std::optional<std::string> iso_2022_jp_form(std::string_view shift_jis) {
    std::string text;
    bool in_jis = false;
    for (std::size_t i = 0; i < shift_jis.size();) {
        const auto lead = static_cast<unsigned char>(shift_jis[i]);
        if (lead < 0x80) {
            // SO, SI and ESC would shift a reader of ISO-2022-JP.
            if (lead == 0x0E || lead == 0x0F || lead == escape) return std::nullopt;
            if (in_jis) text += to_ascii;
            in_jis = false;
            text += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Rows 1 to 94 of JIS X 0208: lead bytes 81 to 9F and E0 to EF, trail bytes 40
        // to FC but 7F. The half-width katakana and the user's rows have no place there.
        const bool lead_ok = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF);
        // A lead byte at the very end gets trail 0, which the range test below refuses.
        const unsigned char trail = i + 1 < shift_jis.size() ? static_cast<unsigned char>(shift_jis[i + 1]) : 0;
        if (!lead_ok || trail < 0x40 || trail == 0x7F || trail > 0xFC) return std::nullopt;
        if (!in_jis) text += to_jis_x0208;
        in_jis = true;
        const std::uint16_t code = zarn::jis_code({lead, trail, 0});
        text += static_cast<char>(code >> 8);
        text += static_cast<char>(code & 0xFF);
        i += 2;
    }
    // The form ends in ASCII, so that whatever is written after it is not read as kanji.
    if (in_jis) text += to_ascii;
    return text;
}

std::optional<std::string> name_in(TextCharset charset, const host::SpelledName& name, bool names_follow_locale) {
    const bool shift_jis = name.spelling == host::Spelling::in_shift_jis;
    switch (charset) {
    case TextCharset::shift_jis: return name.bytes;
    case TextCharset::iso_2022_jp:
        // ASCII bytes are the same in either spelling; others would be misread, since
        // iso_2022_jp_form takes its input as Shift-JIS.
        if (!shift_jis && !is_ascii(name.bytes)) return std::nullopt;
        return iso_2022_jp_form(name.bytes);
    case TextCharset::utf8:
        // Where names are bytes, they stay bytes.
        if (!names_follow_locale || !shift_jis || is_ascii(name.bytes)) return name.bytes;
        return host::utf8_spelling(name.bytes);
    }
    return std::nullopt;
}

}  // namespace enzarn
