#include "fixed_text.hpp"

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace host {

namespace {
bool texts_in_utf8 = false;
}

void choose_text_charset() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    texts_in_utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

const char* spelled(const FixedText& text) { return texts_in_utf8 ? text.utf8 : text.shift_jis; }

}  // namespace host
