// The command line on a host that hands over split words. Each argument is written as a
// text of its own that split_words reads back as that one word with its bytes unchanged:
// - a blank, LF or CR goes inside double quotes (a CR there is protected from the trim of
//   the text's end), each run of them in one pair; the quote opens before any backslashes
//   right in front of the run, since a backslash right before a quote would escape it,
//   and closes right after the run;
// - a quote character is escaped with a backslash, which works inside and outside quotes;
// - a Shift-JIS lead byte goes out with its partner, which split_words never looks at;
//   when that partner is a blank or CR at the argument's end, an empty "" follows, so
//   that the trim of the text's end can't take it; a lead byte at the very end meets the
//   end of the text and stands alone;
// - '*', '?', '[' and '{' stay outside quotes, so they keep their wildcard meaning.
// One argument can't be given back exactly: a '{' right after a backslash (a backslash
// before '{' always escapes it) is written as an escaped, literal '{', so the bytes stay
// and the brace is not a list.
#include "argument_expansion.hpp"

#include "shift_jis.hpp"
#include "xargs_memory.hpp"

#include <cstring>

namespace xargs {

namespace {

bool needs_quotes(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether a run that needs quotes starts at s, after any backslashes.
bool quoted_run_at(const unsigned char* s) {
    while (*s == '\\') ++s;
    return needs_quotes(*s);
}

// Writes one argument at out and returns the end of what was written.
char* quote_argument(const char* argument, char* out) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(argument);
    if (*s == '\0') {
        *out++ = '"';
        *out++ = '"';
        return out;
    }
    bool quoted = false;
    bool after_backslash = false;
    while (*s != '\0') {
        if (zarn::char_length(s, zarn::Partner::any_byte) == 2) {
            *out++ = static_cast<char>(s[0]);
            const unsigned char partner = s[1];
            *out++ = static_cast<char>(partner);
            s += 2;
            if (*s == '\0' && (partner == ' ' || partner == '\t' || partner == '\r')) {
                *out++ = '"';
                *out++ = '"';
            }
            after_backslash = false;
            continue;
        }
        unsigned char c = *s++;
        if (needs_quotes(c)) {
            if (!quoted) *out++ = '"';
            *out++ = static_cast<char>(c);
            quoted = quoted_run_at(s);
            if (!quoted) *out++ = '"';
        } else if (c == '\\') {
            if (!quoted && quoted_run_at(s)) {
                *out++ = '"';
                quoted = true;
            }
            *out++ = '\\';
        } else {
            if (c == '"' || c == '\'' || (c == '{' && after_backslash)) *out++ = '\\';
            *out++ = static_cast<char>(c);
        }
        after_backslash = c == '\\';
    }
    return out;
}

}  // namespace

char* argument_text(const char* argument) {
    // Every byte takes at most three bytes of text (a blank between two quotes), and an
    // argument at most two more (two quotes) and the NUL.
    char* text = static_cast<char*>(xargs_alloc(3 * std::strlen(argument) + 3));
    *quote_argument(argument, text) = '\0';
    return text;
}

}  // namespace xargs
