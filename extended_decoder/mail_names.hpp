// The form dezarnx gives the names of files it finds in mail: that of the names in zarn
// text, so that one name reads alike wherever it came from and goes through the same name
// rules (host/locale_names.hpp).
#pragma once

#include "locale_names.hpp"
#include "names.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace dezarnx {

// A name from mail, read as UTF-8: its code page 932 (Shift-JIS) bytes when every
// character has them, one for one, else the UTF-8 itself. A character whose Shift-JIS form
// would be an ASCII byte it is not (the yen sign as a backslash) leaves the name in UTF-8.
inline host::SpelledName mail_name_form(std::string_view utf8) {
    if (std::optional<std::string> form = host::code_page_932_form(utf8)) return {std::move(*form), host::Spelling::in_shift_jis};
    return {std::string(utf8), host::Spelling::in_utf8};
}

// The form of an attachment's name, as the rules take it. A name that mail gave in a
// charset keeps the spelling it was read in: it is never guessed again, so half-width
// katakana (C3 BD) stay katakana though their bytes would read as UTF-8. A raw name is read
// as its last component was found: UTF-8 when it is, taken in its Shift-JIS form in a
// UTF-8 locale as a decoded one is; else Shift-JIS. In any other locale, bytes.
inline host::SpelledName mail_file_name(std::string_view name, std::optional<host::Spelling> spelling,
                                        const host::LocaleNames& names) {
    if (spelling) return names.known_form(name, *spelling);
    if (!names.follow_locale() || mime::raw_name_spelling(name) == host::Spelling::in_shift_jis)
        return {std::string(name), host::Spelling::in_shift_jis};
    return mail_name_form(name);
}

}  // namespace dezarnx
