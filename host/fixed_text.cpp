/*
 * Decides from the locale whether the fixed texts go out in UTF-8 or Shift-JIS.
 * choose_text_charset stores the answer in one flag, which spelled and text_charset_is_utf8 read.
 * It has to run before they are asked, since the flag starts as false.
 */
#include "fixed_text.hpp"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

namespace host {

namespace {

bool texts_in_utf8 = false;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a is lowered, so b must be given in lower case. The ASCII arithmetic does not
        // depend on the locale being examined.
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// The variable that names the character set of a locale setlocale could not load.
const char* deciding_locale_variable() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

}  // namespace

bool is_utf8_locale_name(std::string_view locale_name) {
    std::size_t dot = locale_name.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = locale_name.substr(dot + 1);
    // Without an '@' find gives npos and the codeset stays whole; "utf8@euro" becomes "utf8".
    codeset = codeset.substr(0, codeset.find('@'));
    return equal_ignoring_case(codeset, "utf-8") || equal_ignoring_case(codeset, "utf8");
}

void choose_text_charset() {
    // A failed setlocale leaves the former locale in force, so nl_langinfo would describe that one
    // and not the one the user named.
    if (std::setlocale(LC_ALL, "") == nullptr) {
        const char* name = deciding_locale_variable();
        texts_in_utf8 = name != nullptr && is_utf8_locale_name(name);
        return;
    }
    const char* codeset = nl_langinfo(CODESET);
    texts_in_utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool text_charset_is_utf8() { return texts_in_utf8; }

const char* spelled(const FixedText& text) { return texts_in_utf8 ? text.utf8 : text.shift_jis; }

}  // namespace host
