// The programs' own fixed texts (their Japanese messages) are Shift-JIS. A terminal whose
// locale is UTF-8 gets them in UTF-8 instead; every other locale gets the Shift-JIS bytes.
// Only these texts change: names and quoted bytes inside a message go out as they are.
#pragma once

namespace host {

// One fixed text in both spellings; each is a printf format.
struct FixedText {
    const char* shift_jis;
    const char* utf8;
};

// Reads the locale (setlocale(LC_ALL, ""), then its codeset) and decides once which
// spelling the fixed texts take for the rest of the run.
void choose_text_charset();

// The spelling chosen; Shift-JIS until choose_text_charset has found a UTF-8 locale.
const char* spelled(const FixedText& text);

}  // namespace host
