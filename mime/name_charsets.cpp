#include "name_charsets.hpp"

#include "ascii.hpp"
#include "charset.hpp"
#include "locale_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace mime {

namespace {

// A name iconv may be given as it is: letters, digits and a few marks. Nothing else of
// a mail's choosing reaches iconv_open (a '/' asks it for transliteration and such).
bool is_plain_charset_name(std::string_view name) {
    // An empty name, as "*ja" leaves once its language is cut, fails here. NUL is not in the list
    // below either, so the c_str() given to convert_charset later is the whole name.
    if (name.empty() || name.size() > 40) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':' || c == '+';
    });
}

constexpr char escape = '\x1b';
constexpr char shift_out = '\x0e';
constexpr char shift_in = '\x0f';

// JIS row and column (0x21 to 0x7E each) to the two Shift-JIS bytes.
void append_shift_jis(std::string& out, unsigned row, unsigned column) {
    // Two JIS rows share a lead byte: rows up to 0x5E get 0x81 to 0x9F, later ones 0xE0 to 0xEF.
    // The odd row of a pair takes trails 0x40 to 0x9E, stepping over 0x7F, and the even one 0x9F
    // to 0xFC. Row 0x24, column 0x22 gives lead 0x12 + 0x70 = 0x82 and trail 0x22 + 0x7E = 0xA0.
    const unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    const unsigned trail = column + (row & 1 ? (column < 0x60 ? 0x1F : 0x20) : 0x7E);
    out += static_cast<char>(lead);
    out += static_cast<char>(trail);
}

}  // namespace

std::optional<std::string> iso_2022_jp_to_shift_jis(std::string_view bytes) {
    enum class Set { ascii, kana, two_byte };
    Set set = Set::ascii;
    Set before_shift = Set::ascii;
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == escape) {
            const std::string_view rest = bytes.substr(i + 1);
            struct Designation {
                std::string_view sequence;
                Set set;
            };
            // ESC & @ only announces the 1990 edition of JIS X 0208 before ESC $ B.
            constexpr Designation designations[] = {
                {"(B", Set::ascii}, {"(J", Set::ascii},     {"(H", Set::ascii},     {"(I", Set::kana},
                {"$@", Set::two_byte}, {"$B", Set::two_byte}, {"$(@", Set::two_byte}, {"$(B", Set::two_byte},
            };
            if (rest.starts_with("&@")) {
                i += 3;
                continue;
            }
            const auto* d = std::find_if(std::begin(designations), std::end(designations),
                                         [&](const Designation& x) { return rest.starts_with(x.sequence); });
            // An ESC that is the last byte ends here too, as rest is then empty.
            if (d == std::end(designations)) return std::nullopt;
            set = d->set;
            i += 1 + d->sequence.size();
            continue;
        }
        if (c == shift_out) {
            // A second SO must not store kana as the set to go back to, or SI could no longer
            // leave it.
            if (set != Set::kana) before_shift = set;
            set = Set::kana;
            ++i;
            continue;
        }
        if (c == shift_in) {
            if (set == Set::kana) set = before_shift;
            ++i;
            continue;
        }
        switch (set) {
        case Set::ascii:
            if (c >= 0x80) return std::nullopt;
            out += static_cast<char>(c);
            ++i;
            break;
        case Set::kana:
            // The 7-bit codes 0x21 to 0x5F become the single bytes 0xA1 to 0xDF, so 0x31 gives
            // 0xB1. A blank or line end fails, since the text has to leave the kana set first.
            if (c < 0x21 || c > 0x5F) return std::nullopt;
            out += static_cast<char>(c + 0x80);
            ++i;
            break;
        case Set::two_byte: {
            // A pair cut off after its first byte fails the whole text.
            if (i + 1 >= bytes.size()) return std::nullopt;
            const unsigned char column = static_cast<unsigned char>(bytes[i + 1]);
            if (c < 0x21 || c > 0x7E || column < 0x21 || column > 0x7E) return std::nullopt;
            append_shift_jis(out, c, column);
            i += 2;
            break;
        }
        }
    }
    return out;
}

namespace {

// How a name in a charset is read.
enum class Reading : std::uint8_t { iso_2022_jp, code_page_932, euc_jp, utf8, iconv };

struct Label {
    std::string_view label;    // as mail spells it, in lower case
    Reading reading;
    const char* iconv_name;    // with Reading::iconv: the name iconv knows the set by
};

// The labels that are read in a way of their own, or that real mailers write and iconv
// does not know (Outlook's Korean, old Japanese mailers' x- names). Any other label goes
// to iconv as it is.
constexpr Label labels[] = {
    {"iso-2022-jp", Reading::iso_2022_jp, nullptr},
    {"csiso2022jp", Reading::iso_2022_jp, nullptr},
    {"iso2022jp", Reading::iso_2022_jp, nullptr},
    {"cp50220", Reading::iso_2022_jp, nullptr},
    {"cp50221", Reading::iso_2022_jp, nullptr},
    {"cp50222", Reading::iso_2022_jp, nullptr},
    {"shift_jis", Reading::code_page_932, nullptr},
    {"shift-jis", Reading::code_page_932, nullptr},
    {"sjis", Reading::code_page_932, nullptr},
    {"x-sjis", Reading::code_page_932, nullptr},
    {"ms_kanji", Reading::code_page_932, nullptr},
    {"csshiftjis", Reading::code_page_932, nullptr},
    {"windows-31j", Reading::code_page_932, nullptr},
    {"cswindows31j", Reading::code_page_932, nullptr},
    {"cp932", Reading::code_page_932, nullptr},
    {"ms932", Reading::code_page_932, nullptr},
    {"x-ms-cp932", Reading::code_page_932, nullptr},
    {"euc-jp", Reading::euc_jp, nullptr},
    {"eucjp", Reading::euc_jp, nullptr},
    {"x-euc-jp", Reading::euc_jp, nullptr},
    {"cseucpkdfmtjapanese", Reading::euc_jp, nullptr},
    {"euc-jp-ms", Reading::euc_jp, nullptr},
    {"eucjp-ms", Reading::euc_jp, nullptr},
    {"utf-8", Reading::utf8, nullptr},
    {"utf8", Reading::utf8, nullptr},
    // Korean as Windows writes it: code page 949, a superset of EUC-KR.
    {"ks_c_5601-1987", Reading::iconv, "CP949"},
    {"ks_c_5601-1989", Reading::iconv, "CP949"},
    {"ks_c_5601", Reading::iconv, "CP949"},
    {"ksc5601", Reading::iconv, "CP949"},
    {"ksc_5601", Reading::iconv, "CP949"},
    {"windows-949", Reading::iconv, "CP949"},
    {"x-windows-949", Reading::iconv, "CP949"},
};

// The label's way of reading; ISO-2022-JP's editions (-1, -2, -3) are read as it is.
Label label_of(const std::string& name) {
    for (const Label& l : labels) {
        if (l.label == name) return l;
    }
    if (name.starts_with("iso-2022-jp")) return {name, Reading::iso_2022_jp, nullptr};
    return {name, Reading::iconv, name.c_str()};
}

}  // namespace

std::optional<std::string> name_to_utf8(std::string_view bytes, std::string_view charset) {
    std::string name = lower_ascii(charset);
    // RFC 2231 lets a language follow the set's name in an encoded word: "utf-8*ja".
    if (std::size_t star = name.find('*'); star != std::string::npos) name.resize(star);
    if (!is_plain_charset_name(name)) return std::nullopt;
    const Label label = label_of(name);
    switch (label.reading) {
    case Reading::iso_2022_jp:
        if (auto shift_jis = iso_2022_jp_to_shift_jis(bytes)) {
            if (auto text = host::utf8_spelling(*shift_jis)) return text;
        }
        // Sets this reading does not know (JIS X 0212 in ISO-2022-JP-1, the sets of -2).
        return host::convert_charset(bytes, name.c_str(), host::utf8);
    case Reading::code_page_932:
        return host::utf8_spelling(bytes);
    case Reading::euc_jp:
        // The Windows superset first, where iconv has it.
        if (auto text = host::convert_charset(bytes, "EUC-JP-MS", host::utf8)) return text;
        return host::convert_charset(bytes, "EUC-JP", host::utf8);
    case Reading::utf8:
        if (host::is_utf8(bytes)) return std::string(bytes);
        return std::nullopt;
    case Reading::iconv:
        break;
    }
    return host::convert_charset(bytes, label.iconv_name, host::utf8);
}

}  // namespace mime
