// The names of attachments, from the header fields that give them to a file name that is
// safe to hand on: RFC 2047 encoded words, RFC 2231 parameters, the character sets of
// Japanese mail, and the last component only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mime {

// The form the names decoded from mail are handed on in, which the caller's own names
// decide: from a name read as UTF-8 text, the bytes it is made of there.
using NameForm = std::string (*)(std::string_view utf8);
// Names in UTF-8, as they were read.
std::string utf8_form(std::string_view utf8);

// RFC 2047 encoded words (=?charset?B?...?= and =?charset?Q?...?=) in text, decoded.
// Adjacent words of one charset are joined as bytes before the charset is read, the
// blanks between words dropped, so a character or an ISO-2022-JP escape state split over
// two words comes through. The result is in form; when some word cannot be read (an
// unknown charset, bytes that are no text of it) the name is every part's bytes as they
// stand, the words' transfer encoding undone. Text without words is returned as it is,
// but text written raw in ISO-2022-JP (escape sequences in it) is read as that, in form.
std::string decode_encoded_words(std::string_view text, NameForm form);

// The name a part's header fields give, decoded: Content-Disposition's filename first,
// then Content-Type's name, each in its RFC 2231 form before the plain one, in form. A raw
// name (no charset given, no encoded word) is its bytes, or read as ISO-2022-JP where it
// is written so (old Japanese mailers' "ESC $ B ... ESC ( B"). A name with nothing left of it
// after terminal_component counts as none; nullopt when neither field gives one.
std::optional<std::string> part_file_name(std::optional<std::string_view> content_disposition,
                                          std::optional<std::string_view> content_type, NameForm form);

// The last component of a name from mail: what follows its last '/' or '\'. Characters
// are walked whole (UTF-8 when the name is valid UTF-8, else Shift-JIS), so a trail byte
// 5C or 7C is never a separator. Control characters become '_'. A component longer than
// max_bytes is cut at a character, its extension kept. "" when nothing usable is left
// (nothing, "." or "..").
inline constexpr std::size_t max_name_bytes = 128;
std::string terminal_component(std::string_view name, std::size_t max_bytes = max_name_bytes);

// A name for a part that gives none: "part" and its input line number (four digits at
// least), and an extension for its media type, e.g. part0042.jpg.
std::string made_up_name(std::int64_t line_number, std::string_view type, std::string_view subtype);

}  // namespace mime
