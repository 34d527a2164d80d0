// Names that follow the locale. Zarn text is Shift-JIS, names in it included; a host whose
// locale is UTF-8 types and shows names in UTF-8. So in a UTF-8 locale a name is taken
// into the text in its Shift-JIS (code page 932) form, every rule about names works on that
// form, and what is created on disk or shown to the user is its UTF-8 spelling. A name
// that has no form in the other set stays as its bytes. In any other locale names are
// bytes, exactly as they come.
//
// The way of a name from outside (a header line, a command line):
//   SpelledName name = names.shift_jis_form(bytes);   // the form the rules work on
//   ... cut, clean, number, upper-case name.bytes; walk it with character_length ...
//   SpelledName shown = names.local_spelling(name);    // the path on disk, the messages
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The character set a name's bytes are walked in.
enum class Spelling {
    in_shift_jis,  // code page 932; also bytes that are text of no set, as they always were
    in_utf8,
};

struct SpelledName {
    std::string bytes;
    Spelling spelling;
};

class LocaleNames {
public:
    // utf8_locale: the locale's character set is UTF-8 (text_charset_is_utf8()).
    explicit LocaleNames(bool utf8_locale = false) : follow_locale_(utf8_locale) {}

    bool follow_locale() const { return follow_locale_; }

    // The form a name takes in zarn text and under the name rules. In a UTF-8 locale a
    // name that reads as UTF-8 (name_reading) with non-ASCII characters is taken in its
    // code page 932 form; one that has none (an emoji) stays UTF-8. A character whose
    // only form would be an ASCII byte (the yen sign and the overline become '\' and '~')
    // counts as having no form: it would turn into a separator or another name; so does
    // one that the conversion would leave out. Any other name (ASCII, Shift-JIS, bytes
    // of no set) stays as it is, walked as Shift-JIS.
    SpelledName shift_jis_form(std::string_view name) const;

    // The form of a name whose spelling is known, not read again: a name from mail that
    // was decoded from the character set it gave. In any other locale than UTF-8 it is
    // bytes, walked as Shift-JIS, as every name there.
    SpelledName known_form(std::string_view name, Spelling spelling) const {
        return {std::string(name), follow_locale_ ? spelling : Spelling::in_shift_jis};
    }

    // The spelling of a name on disk and in messages. In a UTF-8 locale a name in
    // Shift-JIS is converted from code page 932 to UTF-8, whole; one that has no UTF-8
    // spelling stays as its bytes. A UTF-8 name, and every name in another locale, stays.
    SpelledName local_spelling(const SpelledName& name) const;

private:
    bool follow_locale_;
};

// How the bytes of a name that no character set was given for read: UTF-8 when they are
// well-formed UTF-8 and either are no Shift-JIS text or are made of characters that code
// page 932 has (a Japanese name from a UTF-8 sender, the yen sign included); else
// Shift-JIS, zarn text's own, so that half-width katakana such as C3 BD stay ﾃｽ. Text
// of the user-defined area (lead bytes F0 to F9, where every four-byte UTF-8 character
// would fall) counts as no Shift-JIS text. ASCII reads as Shift-JIS.
Spelling name_reading(std::string_view name);

// The code page 932 form of UTF-8 text with each character kept one for one, or nullopt
// when some character has no form there, or only an ASCII byte (the yen sign and the
// overline, which code page 932 makes '\\' and '~'), or when the text is no UTF-8.
std::optional<std::string> code_page_932_form(std::string_view utf8_text);

// The UTF-8 spelling of code page 932 text, each character kept one for one, or nullopt.
std::optional<std::string> utf8_spelling(std::string_view code_page_932_text);

// The bytes of the character at the front of text in its spelling: a Shift-JIS lead byte
// with its trail byte, or a whole UTF-8 sequence; 1 for a byte that starts no character
// (never past the end of text); 0 for an empty text.
std::size_t character_length(std::string_view text, Spelling spelling);

// How many bytes from the start of text a cut to at most limit bytes keeps, so that no
// character is split.
std::size_t whole_characters(std::string_view text, std::size_t limit, Spelling spelling);

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view text);

// Characters that are not to be seen, in their UTF-8 bytes at the front of text: the
// length of the one there, or 0. Format characters (U+200B to U+200F, U+202A to U+202E,
// U+2060 to U+2069, U+FEFF) turn or hide the text around them, so that a name reads
// otherwise than it is ("invoice" U+202E "fdp.exe" shows as "invoiceexe.pdf"); C1
// controls (U+0080 to U+009F) are commands to some terminals. Code page 932 has none of
// them; their bytes can still stand in Shift-JIS text, where a terminal that reads UTF-8
// takes them so.
std::size_t format_character_length(std::string_view text);
std::size_t c1_control_length(std::string_view text);
// The bytes to take out of text, walked in spelling, for a format character at its front,
// or 0. In Shift-JIS its last byte may be the first of another character (E2 80 8E 66 is
// 窶 and 踏), and the walk must go on where it would: the character that byte begins
// goes with it, unless its second byte is ASCII that stands on its own (the 66, an 'f'
// of a UTF-8 name read as bytes). So a 5C there (E2 80 8E 5C is 窶 and 司) never becomes
// a separator.
std::size_t format_character_length(std::string_view text, Spelling spelling);

// The name with '_' for each format character that stands as whole characters of it,
// walked in its spelling: a name on disk that reads as it is.
std::string without_format_characters(std::string_view name, Spelling spelling);

}  // namespace host
