// The names of attachments, from the header fields that give them to a file name that is
// safe to hand on: RFC 2047 encoded words, RFC 2231 parameters, the character sets of
// Japanese mail, and the last component only.
#pragma once

#include "locale_names.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mime {

// The form the names decoded from mail are handed on in, which the caller's own names
// decide: from a name read as UTF-8 text, the bytes it is made of there, and how they
// are spelled.
using NameForm = host::SpelledName (*)(std::string_view utf8);
// Names in UTF-8, as they were read.
host::SpelledName utf8_form(std::string_view utf8);

// A name from mail, decoded: its bytes and, when they were read as text (from the
// charset the mail gave, or ISO-2022-JP by its escapes), their spelling in the form they
// were handed on in. A raw name, bytes of no charset the mail says, has none.
struct DecodedName {
    std::string bytes;
    std::optional<host::Spelling> spelling;
    bool operator==(const DecodedName&) const = default;
};

// RFC 2047 encoded words (=?charset?B?...?= and =?charset?Q?...?=) in text, decoded.
// Adjacent words of one charset are joined as bytes before the charset is read, the
// blanks between words dropped, so a character or an ISO-2022-JP escape state split over
// two words comes through. The result is in form; when some word cannot be read (an
// unknown charset, bytes that are no text of it) the name is every part's bytes as they
// stand, the words' transfer encoding undone. Text without words is returned as it is,
// but text written raw in ISO-2022-JP (escape sequences in it) is read as that, in form:
// old Japanese mailers write names so.
DecodedName decode_encoded_words(std::string_view text, NameForm form);

// The name a part's header fields give, decoded: Content-Disposition's filename first,
// then Content-Type's name, each in its RFC 2231 form before the plain one, in form. A raw
// name (no charset given, no encoded word) is its bytes, or read as ISO-2022-JP where it
// is written so (old Japanese mailers' "ESC $ B ... ESC ( B"). A name with nothing left of it
// after terminal_component counts as none; nullopt when neither field gives one.
std::optional<DecodedName> part_file_name(std::optional<std::string_view> content_disposition,
                                          std::optional<std::string_view> content_type, NameForm form);

// The last component of a name from mail: what follows its last '/' or '\'. Characters
// are walked whole in the name's spelling (a raw name: UTF-8 when it is valid UTF-8, as
// raw header text is today, else Shift-JIS), so a trail byte 5C or 7C is never a
// separator. Control characters, and characters that make a name read otherwise than it
// is (format characters), become '_'. A component longer than max_bytes is cut at a
// character, its extension kept. "" when nothing usable is left (nothing, "." or "..").
inline constexpr std::size_t max_name_bytes = 128;
std::string terminal_component(std::string_view name, std::size_t max_bytes = max_name_bytes,
                               std::optional<host::Spelling> spelling = std::nullopt);

// The spelling terminal_component walks a raw name in.
host::Spelling raw_name_spelling(std::string_view name);

// A name for a part that gives none: "part" and its input line number (four digits at
// least), and an extension for its media type, e.g. part0042.jpg.
std::string made_up_name(std::int64_t line_number, std::string_view type, std::string_view subtype);

}  // namespace mime
