// The character sets enzarn writes its text in. Zarn text is Shift-JIS; a mailer that
// sends Japanese text converts it to ISO-2022-JP, and a UTF-8 desktop shows it only in
// UTF-8, so the same text can be written in either form: the cells through code page
// 932, the lines around them in ASCII, as such a conversion gives them.
#pragma once

#include "locale_names.hpp"
#include "vector_units.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace enzarn {

enum class TextCharset {
    shift_jis,    // the format's own
    utf8,         // each cell three bytes
    iso_2022_jp,  // each cell its JIS X 0208 code, a body line between ESC $ B and ESC ( B
};

// The cells of one alphabet as a text spells them.
struct CellForms {
    std::size_t cell_bytes = 2;  // 3 in UTF-8
    std::array<std::array<unsigned char, 4>, zarn::cell_values> cells{};
    // The two cells of each byte (4649, 24~); the two cells of each twelve bits (86~,
    // kanji only), so that a group is two lookups.
    std::array<std::array<unsigned char, 8>, 256> pair_units{};
    std::array<std::array<unsigned char, 8>, 4096> half_groups{};
    // Whole body lines many cells at a time: only for cells of two bytes.
    std::optional<zarn::UnitEncoder> rows;
};

struct TextForm {
    TextCharset charset;
    // What stands before and after the cells of every body line that holds any.
    std::string_view line_start;
    std::string_view line_stop;
    const CellForms* kanji;
    const CellForms* kana;

    const CellForms& cells_of(std::int16_t type) const;
};

// Each form is built once, when it is first asked for.
const TextForm& text_form(TextCharset charset);

// A name (as zarn text spells it: its Shift-JIS form, or UTF-8 where it has none) as it
// stands in a text of the set; nothing when it has no form there (a name of bytes that
// are no text in ISO-2022-JP or UTF-8, a name of half-width katakana in ISO-2022-JP).
// Where names do not follow the locale they are bytes, and a UTF-8 text takes them so.
std::optional<std::string> name_in(TextCharset charset, const host::SpelledName& name, bool names_follow_locale);

// Shift-JIS text in ISO-2022-JP, by the codes alone: ASCII as it is, each two-byte
// character (rows 1 to 94) its JIS X 0208 code after ESC $ B, and ESC ( B at the end of
// each such run. Nothing for any other byte, and for the control bytes that would shift.
std::optional<std::string> iso_2022_jp_form(std::string_view shift_jis);

}  // namespace enzarn
