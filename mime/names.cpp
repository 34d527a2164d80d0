#include "names.hpp"

#include "ascii.hpp"
#include "header_fields.hpp"
#include "locale_names.hpp"
#include "name_charsets.hpp"
#include "transfer_decoders.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace mime {

namespace {

// CR and LF count as blanks, so a header folded between two encoded words still has only blanks
// there.
bool is_linear_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One encoded word at the start of text: its charset (lower case, the RFC 2231 language
// removed), its bytes, and its length in text.
struct EncodedWord {
    std::string charset;
    std::string bytes;
    // Counts from "=?" through "?=", so that the caller's scan can step over the whole word.
    std::size_t length;
};

// Q: "=" and two hex digits, and '_' for a blank (an escaped "=5F" stays an underscore).
std::string q_decoded(std::string_view s) {
    std::string blanks(s);
    // Blanks have to come first: "a_b=5Fc" becomes "a b=5Fc" and then "a b_c". The other way
    // round, the unescaped underscore would turn into a blank as well.
    std::replace(blanks.begin(), blanks.end(), '_', ' ');
    return hex_unescaped(blanks, '=');
}

std::string b_decoded(std::string_view s) {
    Base64Decoder decoder;
    // Sized before decoding, with two bytes more for what finish() may still write, then cut to
    // the count really written. The decoder is new for each word, so an incomplete group never
    // runs on into the next word.
    std::string out(Base64Decoder::room_for(s.size()) + 2, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    std::size_t n = decoder.decode(s.data(), s.size(), p);
    n += decoder.finish(p + n);
    out.resize(n);
    return out;
}

// RFC 2047 allows 75 characters a word; mailers write longer ones, though not this long.
// The bound keeps a value full of "=?" from being searched over and over.
constexpr std::size_t max_encoded_word = 1024;

// "=?" charset "?" B or Q "?" text "?=", none of it blanks.
std::optional<EncodedWord> encoded_word_at(std::string_view text) {
    if (!text.starts_with("=?")) return std::nullopt;
    // A word whose "?=" lies beyond the bound is not recognised and stays in the value as plain
    // text.
    text = text.substr(0, max_encoded_word);
    const std::size_t q1 = text.find('?', 2);
    // The charset may not be empty and the encoding is exactly one character. The size test comes
    // before text[q1 + 2] is read.
    if (q1 == std::string_view::npos || q1 == 2 || q1 + 2 >= text.size() || text[q1 + 2] != '?') return std::nullopt;
    const char encoding = text[q1 + 1];
    // The search starts after the third '?', because Q text may itself begin with '='. In
    // "=?utf-8?Q?=41?=" the '?' at 9 and the '=' at 10 would otherwise pass for the end; the real
    // one is at 13, which makes the length 15.
    const std::size_t end = text.find("?=", q1 + 3);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view charset = text.substr(2, q1 - 2);
    const std::string_view encoded = text.substr(q1 + 3, end - q1 - 3);
    const auto blank = [](std::string_view s) { return std::any_of(s.begin(), s.end(), is_linear_blank); };
    if (blank(charset) || blank(encoded)) return std::nullopt;
    std::string name = lower_ascii(charset);
    if (std::size_t star = name.find('*'); star != std::string::npos) name.resize(star);
    if (encoding == 'B' || encoding == 'b') return EncodedWord{name, b_decoded(encoded), end + 2};
    if (encoding == 'Q' || encoding == 'q') return EncodedWord{name, q_decoded(encoded), end + 2};
    return std::nullopt;
}

// A run of text between words, or the bytes of adjacent words of one charset.
struct Segment {
    std::string charset;  // empty: text as it stands
    std::string bytes;
};

// Text outside encoded words that old Japanese mailers wrote raw in ISO-2022-JP, escape
// sequences and all: read as that; nullopt for text with no escape or that is none.
std::optional<std::string> raw_iso_2022_jp(std::string_view text) {
    if (text.find('\x1b') == std::string_view::npos) return std::nullopt;
    return name_to_utf8(text, "iso-2022-jp");
}

}  // namespace

host::SpelledName utf8_form(std::string_view utf8) { return {std::string(utf8), host::Spelling::in_utf8}; }

namespace {

DecodedName in_form(std::string_view utf8, NameForm form) {
    host::SpelledName name = form(utf8);
    return {std::move(name.bytes), name.spelling};
}

}  // namespace

DecodedName decode_encoded_words(std::string_view text, NameForm form) {
    std::vector<Segment> segments;
    bool after_word = false;
    std::size_t plain_start = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto word = text[i] == '=' ? encoded_word_at(text.substr(i)) : std::nullopt;
        if (!word) {
            ++i;
            continue;
        }
        const std::string_view between = text.substr(plain_start, i - plain_start);
        const bool only_blanks = std::all_of(between.begin(), between.end(), is_linear_blank);
        if (!(after_word && only_blanks) && !between.empty()) segments.push_back({"", std::string(between)});
        if (after_word && only_blanks && !segments.empty() && segments.back().charset == word->charset) {
            segments.back().bytes += word->bytes;
        } else {
            segments.push_back({word->charset, std::move(word->bytes)});
        }
        i += word->length;
        plain_start = i;
        after_word = true;
    }
    if (segments.empty()) {
        if (std::optional<std::string> utf8 = raw_iso_2022_jp(text)) return in_form(*utf8, form);
        return {std::string(text), std::nullopt};
    }
    if (plain_start < text.size()) segments.push_back({"", std::string(text.substr(plain_start))});

    std::string utf8, bytes;
    bool readable = true;
    for (const Segment& s : segments) {
        bytes += s.bytes;
        if (s.charset.empty()) {
            if (auto jis = raw_iso_2022_jp(s.bytes)) {
                utf8 += *jis;
            } else {
                readable = readable && host::is_utf8(s.bytes);
                utf8 += s.bytes;
            }
        } else if (auto text_of = name_to_utf8(s.bytes, s.charset)) {
            utf8 += *text_of;
        } else {
            readable = false;
        }
    }
    if (!readable) return {std::move(bytes), std::nullopt};
    return in_form(utf8, form);
}

namespace {

DecodedName decoded(const ParameterText& p, NameForm form) {
    if (p.charset.empty()) return decode_encoded_words(p.bytes, form);
    if (auto text = name_to_utf8(p.bytes, p.charset)) return in_form(*text, form);
    return {p.bytes, std::nullopt};
}

}  // namespace

std::optional<DecodedName> part_file_name(std::optional<std::string_view> content_disposition,
                                          std::optional<std::string_view> content_type, NameForm form) {
    // A name with no last component ("/", "..") counts as none.
    auto usable = [form](std::string_view value, std::string_view attribute) -> std::optional<DecodedName> {
        auto p = name_parameter(value, attribute);
        if (!p) return std::nullopt;
        DecodedName name = decoded(*p, form);
        if (terminal_component(name.bytes, max_name_bytes, name.spelling).empty()) return std::nullopt;
        return name;
    };
    if (content_disposition) {
        if (auto name = usable(*content_disposition, "filename")) return name;
    }
    if (content_type) return usable(*content_type, "name");
    return std::nullopt;
}

namespace {

bool is_control(std::string_view character) {
    const unsigned char c = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) return c < 0x20 || c == 0x7F;
    // C1 controls in UTF-8 (U+0080 to U+009F), which some terminals obey.
    return host::c1_control_length(character) == character.size();
}

}  // namespace

host::Spelling raw_name_spelling(std::string_view name) {
    return host::is_utf8(name) ? host::Spelling::in_utf8 : host::Spelling::in_shift_jis;
}

std::string terminal_component(std::string_view name, std::size_t max_bytes, std::optional<host::Spelling> spelling) {
    const host::Spelling walk = spelling ? *spelling : raw_name_spelling(name);
    // The characters after the last separator, controls made '_', with their ends.
    std::string component;
    std::vector<std::size_t> ends;
    std::size_t dot = std::string::npos;  // where the last '.' stands in component
    for (std::size_t i = 0; i < name.size();) {
        const std::string_view rest = name.substr(i);
        // A format character turns or hides the name around it: in Shift-JIS its bytes
        // are a character and a half, which a terminal reading UTF-8 takes for it.
        if (const std::size_t unseen = host::format_character_length(rest, walk)) {
            component += '_';
            ends.push_back(component.size());
            i += unseen;
            continue;
        }
        const std::size_t n = host::character_length(rest, walk);
        const std::string_view character = name.substr(i, n);
        i += n;
        if (character == "/" || character == "\\") {
            component.clear();
            ends.clear();
            dot = std::string::npos;
            continue;
        }
        if (character == ".") dot = component.size();
        component += is_control(character) ? std::string_view("_") : character;
        ends.push_back(component.size());
    }
    if (component.empty() || component == "." || component == "..") return "";
    if (component.size() <= max_bytes) return component;
    // The longest run of whole characters that fits, with the extension after it.
    std::string extension;
    if (dot != std::string::npos && dot > 0 && component.size() - dot <= 16 && component.size() - dot < max_bytes)
        extension = component.substr(dot);
    const std::size_t room = max_bytes - extension.size();
    std::size_t cut = 0;
    for (std::size_t end : ends) {
        if (end > room) break;
        cut = end;
    }
    std::string cut_component = component.substr(0, cut) + extension;
    if (cut_component == "." || cut_component == "..") return "";
    return cut_component;
}

namespace {

struct Extension {
    std::string_view type, extension;
};

// The usual extension of a media type. Not every type has one; the others get their
// kind's: txt for text, bin for the rest.
constexpr Extension extensions[] = {
    {"text/plain", "txt"},
    {"text/html", "html"},
    {"text/csv", "csv"},
    {"text/xml", "xml"},
    {"text/calendar", "ics"},
    {"text/vcard", "vcf"},
    {"text/x-vcard", "vcf"},
    {"text/rtf", "rtf"},
    {"image/jpeg", "jpg"},
    {"image/pjpeg", "jpg"},
    {"image/png", "png"},
    {"image/gif", "gif"},
    {"image/bmp", "bmp"},
    {"image/tiff", "tif"},
    {"image/webp", "webp"},
    {"image/svg+xml", "svg"},
    {"image/x-icon", "ico"},
    {"audio/mpeg", "mp3"},
    {"audio/wav", "wav"},
    {"audio/x-wav", "wav"},
    {"audio/ogg", "ogg"},
    {"audio/midi", "mid"},
    {"video/mpeg", "mpg"},
    {"video/mp4", "mp4"},
    {"video/quicktime", "mov"},
    {"video/x-msvideo", "avi"},
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/x-zip-compressed", "zip"},
    {"application/gzip", "gz"},
    {"application/x-gzip", "gz"},
    {"application/x-tar", "tar"},
    {"application/x-lzh", "lzh"},
    {"application/x-lzh-compressed", "lzh"},
    {"application/x-7z-compressed", "7z"},
    {"application/vnd.rar", "rar"},
    {"application/x-rar-compressed", "rar"},
    {"application/msword", "doc"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.ms-powerpoint", "ppt"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    {"application/rtf", "rtf"},
    {"application/json", "json"},
    {"application/xml", "xml"},
    {"application/postscript", "ps"},
    {"application/pgp-signature", "asc"},
    {"application/pkcs7-signature", "p7s"},
    {"application/x-pkcs7-signature", "p7s"},
    {"message/rfc822", "eml"},
};

}  // namespace

std::string made_up_name(std::int64_t line_number, std::string_view type, std::string_view subtype) {
    std::string_view extension = type == "text" ? "txt" : "bin";
    for (const Extension& e : extensions) {
        const std::string_view t = e.type;
        // Compares with type/subtype without building the joined string. The equal size, tested
        // first, keeps the index in range. Case matters and the table is in lower case, so a type
        // in capitals gets only the default.
        if (t.size() == type.size() + 1 + subtype.size() && t.starts_with(type) && t[type.size()] == '/' &&
            t.ends_with(subtype))
            extension = e.extension;
    }
    char name[64];
    std::snprintf(name, sizeof name, "part%04lld.%.*s", static_cast<long long>(line_number),
                  static_cast<int>(extension.size()), extension.data());
    return name;
}

}  // namespace mime
