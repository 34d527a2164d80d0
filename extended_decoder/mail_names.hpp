// The form dezarnx gives the names of files it finds in mail: that of the names in zarn
// text, so that one name reads alike wherever it came from and goes through the same name
// rules (host/locale_names.hpp).
#pragma once

#include "locale_names.hpp"

#include <string>
#include <string_view>

namespace dezarnx {

// A name from mail, read as UTF-8: its code page 932 (Shift-JIS) bytes when every
// character has them, one for one, else the UTF-8 itself. A character whose Shift-JIS form
// would be an ASCII byte it is not (the yen sign as a backslash) leaves the name in UTF-8.
inline std::string mail_name_form(std::string_view utf8) {
    return host::code_page_932_form(utf8).value_or(std::string(utf8));
}

}  // namespace dezarnx
