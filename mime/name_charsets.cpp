#include "name_charsets.hpp"

#include "ascii.hpp"
#include "charset.hpp"
#include "locale_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace mime {

namespace {

bool is_one_of(const std::string& name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A name iconv may be given as it is: letters, digits and a few marks. Nothing else of
// a mail's choosing reaches iconv_open (a '/' asks it for transliteration and such).
bool is_plain_charset_name(std::string_view name) {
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
            if (d == std::end(designations)) return std::nullopt;
            set = d->set;
            i += 1 + d->sequence.size();
            continue;
        }
        if (c == shift_out) {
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
            if (c < 0x21 || c > 0x5F) return std::nullopt;
            out += static_cast<char>(c + 0x80);
            ++i;
            break;
        case Set::two_byte: {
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

std::optional<std::string> name_to_utf8(std::string_view bytes, std::string_view charset) {
    std::string name = lower_ascii(charset);
    // RFC 2231 lets a language follow the set's name in an encoded word: "utf-8*ja".
    if (std::size_t star = name.find('*'); star != std::string::npos) name.resize(star);
    if (!is_plain_charset_name(name)) return std::nullopt;
    if (name.starts_with("iso-2022-jp") || is_one_of(name, {"csiso2022jp", "iso2022jp", "cp50220", "cp50221", "cp50222"})) {
        if (auto shift_jis = iso_2022_jp_to_shift_jis(bytes)) {
            if (auto text = host::utf8_spelling(*shift_jis)) return text;
        }
        // Sets this reading does not know (JIS X 0212 in ISO-2022-JP-1, the sets of -2).
        return host::convert_charset(bytes, name.c_str(), host::utf8);
    }
    if (is_one_of(name, {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis", "windows-31j",
                         "cswindows31j", "cp932", "ms932", "x-ms-cp932"})) {
        return host::utf8_spelling(bytes);
    }
    if (is_one_of(name, {"euc-jp", "eucjp", "x-euc-jp", "cseucpkdfmtjapanese", "euc-jp-ms", "eucjp-ms"})) {
        // The Windows superset first, where iconv has it.
        if (auto text = host::convert_charset(bytes, "EUC-JP-MS", host::utf8)) return text;
        return host::convert_charset(bytes, "EUC-JP", host::utf8);
    }
    if (is_one_of(name, {"utf-8", "utf8"})) {
        if (host::is_utf8(bytes)) return std::string(bytes);
        return std::nullopt;
    }
    return host::convert_charset(bytes, name.c_str(), host::utf8);
}

}  // namespace mime
