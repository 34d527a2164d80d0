/*
 * Makes the header text of mail messages and the From line of a mailbox, with names outside plain
 * ASCII turned into encoded words. stamp_now reads the clock once, and its strings go into
 * mail_header and mailbox_from_line for the messages that share the stamp. subject_of and
 * address_field prepare the values that mail_header later writes unchanged. A name is first tried
 * whole in a charset by in_charset, and encoded_words cuts it up only after that has succeeded.
 */
#include "mail.hpp"

#include "text_forms.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unistd.h>

namespace enzarn {

namespace {

constexpr std::string_view crlf = "\r\n";
// An encoded word and the field name or blank before it stay within 76 characters.
constexpr std::size_t longest_word = 66;

constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A host name as the right side of a message id: letters, digits, dots and hyphens.
std::string id_host() {
    char name[256] = {};
    std::string host;
    // One byte less than the buffer is offered, so the zero at its end survives a name cut short
    // without a terminator, and the loop below stops.
    if (::gethostname(name, sizeof name - 1) == 0) {
        for (const char* p = name; *p != '\0'; ++p) {
            const char c = *p;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-') host += c;
        }
    }
    return host.empty() ? "localhost" : host;
}

bool is_plain(std::string_view text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E) return false;
    }
    // An encoded word's opening would be read as one.
    return text.find("=?") == std::string_view::npos;
}

// The text in the charset, or nothing when it has no form there.
std::optional<std::string> in_charset(std::string_view text, host::Spelling spelling, std::string_view charset,
                                      bool names_follow_locale) {
    const bool shift_jis = spelling == host::Spelling::in_shift_jis;
    if (charset == "ISO-2022-JP") {
        if (!shift_jis) return std::nullopt;
        return iso_2022_jp_form(text);
    }
    if (charset == "Shift_JIS") {
        // The UTF-8 result is thrown away: the conversion serves only as the test that the bytes
        // are Shift-JIS.
        if (!shift_jis || !host::utf8_spelling(text)) return std::nullopt;
        return std::string(text);
    }
    if (charset == "UTF-8") {
        // Only Shift-JIS names that follow the locale are converted; other bytes are taken as they
        // are and must already be UTF-8 to pass.
        std::optional<std::string> utf8 = shift_jis && names_follow_locale ? host::utf8_spelling(text)
                                                                           : std::optional<std::string>(text);
        if (!utf8 || !host::is_utf8(*utf8)) return std::nullopt;
        return utf8;
    }
    // This form never fails, so subject_of, which tries it last, always finds a charset.
    return std::string(text);  // unknown-8bit
}

std::string encoded_word(std::string_view charset, std::string_view bytes) {
    return "=?" + std::string(charset) + "?B?" + base64_of(bytes) + "?=";
}

// The text as encoded words in the charset, each whole characters, one after the other
// on folded lines.
std::string encoded_words(const host::SpelledName& text, std::string_view charset, bool names_follow_locale) {
    std::string words;
    const std::string_view all = text.bytes;
    for (std::size_t start = 0; start < all.size();) {
        // As many whole characters as make a word short enough; at least one.
        std::size_t end = start + host::character_length(all.substr(start), text.spelling);
        // The result is used untested, so subject_of must have found a form for the whole text
        // first. Each slice is converted by itself, so in ISO-2022-JP each word has its own
        // escapes and can be decoded alone.
        std::string word = encoded_word(charset, *in_charset(all.substr(start, end - start), text.spelling, charset,
                                                             names_follow_locale));
        while (end < all.size()) {
            const std::size_t next = end + host::character_length(all.substr(end), text.spelling);
            std::string longer = encoded_word(
                charset, *in_charset(all.substr(start, next - start), text.spelling, charset, names_follow_locale));
            // In ISO-2022-JP 15 kanji are 30 bytes plus 6 of escapes, 48 in base64 and 66 with the
            // 18 around them, which still fits; 16 kanji would make 70.
            if (longer.size() > longest_word) break;
            word = std::move(longer);
            end = next;
        }
        // Readers drop the blank between neighbouring encoded words, so the fold adds nothing to
        // the name.
        if (!words.empty()) words += "\r\n ";
        words += word;
        start = end;
    }
    return words;
}

}  // namespace

MailStamp stamp_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    const long offset = t.tm_gmtoff / 60;
    // Hours and minutes side by side, taken from the magnitude because the sign is printed
    // separately: 330 minutes give 5 * 100 + 30 = 530, written +0530.
    const long zone = (offset < 0 ? -offset : offset) / 60 * 100 + (offset < 0 ? -offset : offset) % 60;
    char date[64];
    // Day and month names are English whatever the locale: RFC 5322 spells them so.
    std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d %c%04ld", days[static_cast<std::size_t>(t.tm_wday)],
                  t.tm_mday, months[static_cast<std::size_t>(t.tm_mon)], t.tm_year + 1900, t.tm_hour, t.tm_min,
                  t.tm_sec, offset < 0 ? '-' : '+', zone);
    char from_date[64];
    std::snprintf(from_date, sizeof from_date, "%s %s %2d %02d:%02d:%02d %04d", days[static_cast<std::size_t>(t.tm_wday)],
                  months[static_cast<std::size_t>(t.tm_mon)], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    char id[64];
    // The process id keeps apart runs within the same second; mail_header adds the file and part
    // numbers, which tell the ids of one run apart.
    std::snprintf(id, sizeof id, "%04d%02d%02d%02d%02d%02d.%ld", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, static_cast<long>(::getpid()));
    return {date, from_date, id, id_host()};
}

std::string base64_of(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        // n bytes fill n + 1 digits and "=" the rest: a lone "A" is 0x410000, whose first two
        // digits are both 16, so it gives "QQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? alphabet[v >> (18 - 6 * k) & 63] : '=';
    }
    return out;
}

std::string subject_of(const host::SpelledName& name, std::string_view charset, bool names_follow_locale) {
    if (is_plain(name.bytes)) return name.bytes;
    // One charset is chosen for the whole name, the message's own first, so the words of one
    // subject do not mix charsets.
    for (std::string_view each : {charset, std::string_view("UTF-8"), std::string_view("unknown-8bit")}) {
        if (in_charset(name.bytes, name.spelling, each, names_follow_locale)) {
            return encoded_words(name, each, names_follow_locale);
        }
    }
    return name.bytes;
}

std::string address_field(std::string_view typed, std::string_view charset, const host::LocaleNames& names) {
    if (is_plain(typed)) return std::string(typed);
    // The display name is words; the address itself stays as it was given.
    std::size_t open = typed.rfind('<');
    if (open == std::string_view::npos || typed.find('>', open) == std::string_view::npos) open = typed.size();
    std::string_view phrase = typed.substr(0, open);
    while (!phrase.empty() && phrase.back() == ' ') phrase.remove_suffix(1);
    std::string field = subject_of(names.shift_jis_form(phrase), charset, names.follow_locale());
    // The blanks cut off the phrase come back as one, and the rest from "<" on is copied
    // untouched.
    if (open < typed.size()) {
        field += ' ';
        field += typed.substr(open);
    }
    return field;
}

std::string mail_header(const MailHeader& h) {
    std::string text;
    if (!h.from.empty()) text += "From: " + std::string(h.from) + std::string(crlf);
    if (!h.to.empty()) text += "To: " + std::string(h.to) + std::string(crlf);
    text += "Subject: " + std::string(h.subject);
    // The numbers are unpadded, here and in the Message-ID, so they change the header's length
    // only through their digit counts, as TextLayout::around requires of what it measures.
    if (h.parts > 1) text += " (" + std::to_string(h.part) + "/" + std::to_string(h.parts) + ")";
    text += crlf;
    text += "Date: " + h.stamp.date + std::string(crlf);
    text += "Message-ID: <" + h.stamp.id_start + "." + std::to_string(h.file) + "." + std::to_string(h.part) + "@" +
            h.stamp.host + ">" + std::string(crlf);
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=" + std::string(h.body.charset) + std::string(crlf);
    text += "Content-Transfer-Encoding: " + std::string(h.body.transfer_encoding) + std::string(crlf);
    text += crlf;
    return text;
}

std::string mailbox_from_line(std::string_view from, const MailStamp& stamp) {
    std::string sender = "enzarn";
    const std::size_t open = from.rfind('<');
    const std::size_t close = open == std::string_view::npos ? open : from.find('>', open);
    // An empty pair of brackets gives no sender here. A value without a bracketed address is used
    // only if it has no blank, since blanks separate the fields of this line; otherwise "enzarn"
    // stays.
    if (close != std::string_view::npos && close > open + 1) {
        sender = from.substr(open + 1, close - open - 1);
    } else if (!from.empty() && from.find(' ') == std::string_view::npos) {
        sender = from;
    }
    return "From " + sender + " " + stamp.from_date + std::string(crlf);
}

}  // namespace enzarn
