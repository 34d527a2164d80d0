#include "header_names.hpp"

#include "name_charsets.hpp"

#include <algorithm>
#include <string>

namespace dezarnx {

namespace {

constexpr char escape = '\x1b';

bool beyond_ascii(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// UTF-8 text in the form of zarn names: Shift-JIS where every character has it, else
// UTF-8 (in the locale that follows it; elsewhere its bytes).
host::SpelledName utf8_name_form(std::string_view utf8, const host::LocaleNames& names) {
    if (std::optional<std::string> form = host::code_page_932_form(utf8)) return {std::move(*form), host::Spelling::in_shift_jis};
    return names.known_form(utf8, host::Spelling::in_utf8);
}

}  // namespace

HeaderTells what_the_header_tells(const FileHeader& header) {
    if (header.reencoded) return {false, header.reencoded};
    // An escape is a control byte, no part of a Shift-JIS name.
    if (header.name.find(escape) != std::string_view::npos && mime::iso_2022_jp_to_shift_jis(header.name))
        return {false, Reencoding::iso_2022_jp};
    const bool zarn_text = header.type != DecodeType::uuencode;
    return {zarn_text && beyond_ascii(header.name), std::nullopt};
}

host::SpelledName header_name_form(std::string_view name, std::optional<Reencoding> reencoding,
                                   const host::LocaleNames& names) {
    if (reencoding == Reencoding::iso_2022_jp) {
        if (std::optional<std::string> form = mime::iso_2022_jp_to_shift_jis(name))
            return {std::move(*form), host::Spelling::in_shift_jis};
    } else if (reencoding == Reencoding::utf8) {
        if (host::is_utf8(name)) return utf8_name_form(name, names);
    } else if (reencoding == Reencoding::euc_jp) {
        if (std::optional<std::string> utf8 = mime::name_to_utf8(name, "euc-jp")) return utf8_name_form(*utf8, names);
    }
    return names.shift_jis_form(name);
}

}  // namespace dezarnx
