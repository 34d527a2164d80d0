// Zarn text as ready-to-send mail: each part (or the whole text) a complete message whose
// body is the text, with the header fields a mailer needs (RFC 5322, RFC 2045), a
// subject that names the file and the part, and Japanese names in RFC 2047 words.
#pragma once

#include "locale_names.hpp"
#include "switches.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace enzarn {

// What a run's messages share: the time they were made, as the Date field, a mailbox's
// From line and the message ids give it, and the host the ids are made on.
struct MailStamp {
    std::string date;       // "Thu, 01 Jan 2026 09:00:00 +0900"
    std::string from_date;  // "Thu Jan  1 09:00:00 2026"
    std::string id_start;   // "20260101090000.<pid>"
    std::string host;
};

// The stamp of now.
MailStamp stamp_now();

// The charset a message declares, and how its body is carried.
struct MailBody {
    std::string_view charset;            // "ISO-2022-JP", "Shift_JIS", "UTF-8"
    std::string_view transfer_encoding;  // "7bit" for ISO-2022-JP, else "8bit"
};

// The header fields of one message, up to and with the empty line that ends them.
struct MailHeader {
    const MailStamp& stamp;
    std::string_view from, to;  // header values; empty: no such field
    std::string_view subject;   // the name, as subject_of made it
    std::uint32_t file = 1;     // the file's number in the run, and the part's in the file
    std::uint32_t part = 1;
    std::uint32_t parts = 1;    // 1: the subject is the name alone
    MailBody body;
};
std::string mail_header(const MailHeader& header);

// A name, or an address with a display name, as a header's value: printable ASCII as it
// is; anything else in RFC 2047 words of the message's charset where the text has a form
// there, else of UTF-8, else of unknown-8bit (RFC 1428), each word under 67 characters so
// that every folded line stays short. An address keeps its "<...>" as it is.
std::string subject_of(const host::SpelledName& name, std::string_view charset, bool names_follow_locale);
std::string address_field(std::string_view typed, std::string_view charset, const host::LocaleNames& names);

// The line that starts a message in a mailbox (mboxo), for several messages on one
// stream: the sender's address as given (or "enzarn"), and the stamp's time.
std::string mailbox_from_line(std::string_view from, const MailStamp& stamp);

// Standard base64 (RFC 4648) of the bytes, with its padding.
std::string base64_of(std::string_view bytes);

}  // namespace enzarn
