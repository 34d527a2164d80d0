// The values of the header fields that say what a body part is: its media type and its
// parameters (RFC 2045, with the RFC 2231 forms of names), and its transfer encoding.
// Parsed leniently, the way mail is written, never beyond the value given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mime {

struct MediaType {
    std::string type;     // lower case: "text", "multipart", "image", ...
    std::string subtype;  // lower case
    bool is(std::string_view t, std::string_view s) const { return type == t && subtype == s; }
};

// The type and subtype before the parameters; text/plain when the value has none that
// can be read (RFC 2045's default for a field in error).
MediaType media_type(std::string_view value);

// The disposition type of a Content-Disposition value, lower case ("attachment", "inline");
// "" when it has none.
std::string disposition_type(std::string_view value);

// A parameter's value, unquoted (quoted pairs resolved), the first with that attribute
// (any case); nullopt when there is none. For boundary, id, number and total: no RFC 2231
// forms, no charset.
std::optional<std::string> parameter(std::string_view value, std::string_view attribute);

// A parameter that may be a name, with the RFC 2231 forms: name*=charset'lang'%XX...,
// and sections name*0, name*1*, ... joined in order as bytes (from section 0 up to the
// first one missing). The extended form comes before the plain name=.
struct ParameterText {
    std::string bytes;    // percent escapes resolved; the charset not applied
    std::string charset;  // from the extended form; empty when none was given
};
std::optional<ParameterText> name_parameter(std::string_view value, std::string_view attribute);

// Sections are read numbered below this; the name is at most as many sections long.
inline constexpr unsigned max_sections = 1000;

enum class TransferEncoding { identity, base64, quoted_printable, uuencode, yenc, unknown };

// 7bit, 8bit, binary and none at all: identity; x-uuencode, x-uue and their kin: uuencode;
// x-yenc and yenc: yenc.
TransferEncoding transfer_encoding(std::string_view value);

}  // namespace mime
