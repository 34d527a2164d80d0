// The command tail on a host that hands over split words. Each argument is written so
// that split_words reads it back as one word with its bytes unchanged:
// - a blank, LF or CR goes inside double quotes (a CR there is protected from the trim of
//   the text's end), each run of them in one pair; the quote opens before any backslashes
//   right in front of the run, since a backslash right before a quote would escape it,
//   and closes right after the run;
// - a quote character is escaped with a backslash, which works inside and outside quotes;
// - a Shift-JIS lead byte goes out with its partner, which split_words never looks at;
//   when that partner is a blank or CR at the argument's end, an empty "" follows, so
//   that the trim of the text's end can't take it;
// - '*', '?', '[' and '{' stay outside quotes, so they keep their wildcard meaning.
// Two arguments can't be given back exactly: a '{' right after a backslash (a backslash
// before '{' always escapes it) is written as an escaped, literal '{', so the bytes stay
// and the brace is not a list; and a lead byte that ends an argument takes the blank
// after it as its partner, so such an argument (unless it is the last) gains a space.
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

// Writes one argument at out and returns the end of what was written; lone_lead tells
// whether the argument ends with a lead byte that has no partner.
char* quote_argument(const char* argument, char* out, bool& lone_lead) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(argument);
    lone_lead = false;
    if (*s == '\0') {
        *out++ = '"';
        *out++ = '"';
        return out;
    }
    bool quoted = false;
    bool after_backslash = false;
    while (*s != '\0') {
        unsigned char c = *s++;
        if (is_lead_byte(c)) {
            *out++ = static_cast<char>(c);
            if (*s == '\0') {
                lone_lead = true;
            } else {
                unsigned char partner = *s++;
                *out++ = static_cast<char>(partner);
                if (*s == '\0' && (partner == ' ' || partner == '\t' || partner == '\r')) {
                    *out++ = '"';
                    *out++ = '"';
                }
            }
        } else if (needs_quotes(c)) {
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

char* command_tail(int argc, char** argv) {
    // Every byte takes at most three bytes of text (a blank between two quotes); an
    // argument at most three more (its separator, and a lone lead byte's partner or two
    // quotes).
    std::size_t room = 1;
    for (int i = 1; i < argc; ++i) room += 3 * std::strlen(argv[i]) + 3;
    char* tail = static_cast<char*>(xargs_alloc(room));
    char* out = tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) *out++ = ' ';
        bool lone_lead = false;
        out = quote_argument(argv[i], out, lone_lead);
        if (lone_lead && i + 1 < argc) *out++ = ' ';  // the partner; the separator follows
    }
    *out = '\0';
    return tail;
}

}  // namespace xargs
