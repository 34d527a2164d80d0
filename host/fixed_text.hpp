// The programs' own fixed texts (their Japanese messages) are Shift-JIS. A terminal whose
// locale is UTF-8 gets them in UTF-8 instead; every other locale gets the Shift-JIS bytes.
// Only these texts change: names and quoted bytes inside a message go out as they are.
//
// The same reading of the locale tells whether names follow it (locale_names.hpp).
#pragma once

#include <string_view>

namespace host {

// One fixed text in both spellings; each is a printf format.
struct FixedText {
    const char* shift_jis;
    const char* utf8;
};

// Reads the locale (setlocale(LC_ALL, ""), then its codeset) and decides once which
// spelling the fixed texts take for the rest of the run. A locale that is set but not
// installed here cannot be read so: the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty then decides by its name.
void choose_text_charset();

// Whether choose_text_charset found the locale's character set to be UTF-8.
bool text_charset_is_utf8();

// The spelling chosen; Shift-JIS until choose_text_charset has found a UTF-8 locale.
const char* spelled(const FixedText& text);

// Whether a locale name such as "ja_JP.UTF-8" or "en_US.utf8@euro" names UTF-8: its
// codeset, after the dot and before an '@' modifier, is "UTF-8" or "utf8" in any case.
bool is_utf8_locale_name(std::string_view locale_name);

}  // namespace host
