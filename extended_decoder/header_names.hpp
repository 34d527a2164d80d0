// The name of a header line in the encoding of the text around it. Zarn text is
// Shift-JIS, and so is the name in its header; mail may re-encode the whole text as
// ISO-2022-JP, UTF-8 or EUC-JP, the name with it. The cells of its body lines are read
// back from those encodings (reencoded_cells.hpp), and the name is taken back to its
// Shift-JIS form the same way, before any rule about names. What tells the encoding:
// the header line itself, where its token is one only a re-encoding writes or its name
// holds the escapes of ISO-2022-JP; else the file's first body line, by the encoding its
// cells came in. No encoding is guessed from the name's own bytes: a name whose line
// tells nothing is read by the locale's rule, as every Shift-JIS name is.
#pragma once

#include "encoded_files.hpp"
#include "locale_names.hpp"
#include "reencoded_cells.hpp"

#include <optional>
#include <string_view>

namespace dezarnx {

// What the header line tells of its name's encoding by itself: a re-encoding (told),
// the name as it stands (told, none), or that the file's first body line must tell
// (waits): a zarn name beyond ASCII, whose bytes read alike in more than one encoding.
// A uuencoded file's body is ASCII in any encoding: its name never waits.
struct HeaderTells {
    bool waits = false;
    std::optional<Reencoding> reencoding;
};
HeaderTells what_the_header_tells(const FileHeader& header);

// The form of a header name in its encoding, as the name rules take it: taken back to
// Shift-JIS where it was re-encoded (a name with a character of no Shift-JIS form, the
// yen sign or the overline, stays UTF-8 as the locale's rule keeps such a name); as it
// stands, by the locale's rule.
host::SpelledName header_name_form(std::string_view name, std::optional<Reencoding> reencoding,
                                   const host::LocaleNames& names);

}  // namespace dezarnx
