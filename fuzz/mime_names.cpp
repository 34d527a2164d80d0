// The name decoder on any input: RFC 2047 words, RFC 2231 parameters, the charsets of
// Japanese mail. Names come out whole and safe; ISO-2022-JP agrees with iconv wherever
// iconv reads it; the last component holds no separator and no control character.
#include "charset.hpp"
#include "fuzz_support.hpp"
#include "locale_names.hpp"
#include "mail_names.hpp"
#include "name_charsets.hpp"
#include "names.hpp"
#include "shift_jis.hpp"

#include <string>
#include <string_view>

namespace {

using fuzzing::require;

constexpr const char* charsets[] = {"ISO-2022-JP", "Shift_JIS", "EUC-JP", "UTF-8", "US-ASCII", "ISO-8859-1",
                                    "windows-31j", "x-unknown", "utf-8*ja", "UTF-8//IGNORE"};

// What the output paths rely on: no '/' at all (it is never part of a two-byte
// character), and read as Shift-JIS from its start, no backslash but the trail byte of a
// character; no control character; never "." or "..".
void check_component(const std::string& component, std::size_t max_bytes) {
    require(component.size() <= max_bytes, "the component fits its bound");
    require(component != "." && component != "..", "no directory reference is a name");
    require(component.find('/') == std::string::npos, "no slash is left");
    for (std::size_t i = 0; i < component.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(component[i]);
        require(c >= 0x20 && c != 0x7F, "no control character is left");
        require(c != '\\', "no backslash stands alone");
        if (zarn::is_lead_byte(c) && i + 1 < component.size() && zarn::is_trail_byte(static_cast<unsigned char>(component[i + 1]))) ++i;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const unsigned mode = data[0] % 5;
    if (mode == 0) {
        const mime::DecodedName decoded = mime::decode_encoded_words(text, dezarnx::mail_name_form);
        // Raw ISO-2022-JP (an escape in it) is read as that; any other text without encoded
        // words stays, raw.
        if (text.find("=?") == std::string::npos && text.find('\x1b') == std::string::npos)
            require(decoded.bytes == text && !decoded.spelling, "text without encoded words stays raw");
        if (text.find("=?") == std::string::npos && decoded.bytes != text) {
            const std::optional<std::string> jis = mime::name_to_utf8(text, "iso-2022-jp");
            require(jis && decoded.bytes == dezarnx::mail_name_form(*jis).bytes,
                    "text without encoded words stays, or is read as ISO-2022-JP");
        }
        if (decoded.spelling == host::Spelling::in_utf8) require(host::is_utf8(decoded.bytes), "a name read as UTF-8 is");
        const std::size_t max_bytes = 1 + data[0] / 5;
        check_component(mime::terminal_component(decoded.bytes, max_bytes, decoded.spelling), max_bytes);
    } else if (mode == 1) {
        if (auto name = mime::part_file_name("attachment; " + text, "application/octet-stream; " + text, dezarnx::mail_name_form)) {
            const std::string component = mime::terminal_component(name->bytes, mime::max_name_bytes, name->spelling);
            require(!component.empty(), "a name given is one that has a last component");
            check_component(component, mime::max_name_bytes);
        }
    } else if (mode == 2) {
        const std::size_t max_bytes = 1 + data[0] / 5;
        check_component(mime::terminal_component(text, max_bytes), max_bytes);
    } else if (mode == 3) {
        // Where both this reading and iconv's read the bytes as ISO-2022-JP, they give the
        // same code page 932 bytes. Compared only where the text holds nothing but the
        // four designations of RFC 1468: the half-width kana of the Windows form (ESC ( I,
        // SO and SI) iconv passes through as bytes, as it does escapes it does not know.
        const auto ours = mime::iso_2022_jp_to_shift_jis(text);
        bool plain = text.find_first_of("\x0e\x0f") == std::string::npos;
        for (std::size_t i = text.find('\x1b'); plain && i != std::string::npos; i = text.find('\x1b', i + 1)) {
            const std::string_view escape = std::string_view(text).substr(i + 1, 2);
            plain = escape == "(B" || escape == "(J" || escape == "$@" || escape == "$B";
        }
        if (ours && plain) {
            if (auto theirs = host::convert_charset(text, "ISO-2022-JP", host::code_page_932))
                require(*ours == *theirs, "ISO-2022-JP gives iconv's code page 932 bytes");
        }
    } else {
        const char* charset = charsets[(data[0] / 5) % std::size(charsets)];
        if (auto utf8 = mime::name_to_utf8(text, charset)) {
            require(host::is_utf8(*utf8), "a name read is UTF-8");
            const std::string form = dezarnx::mail_name_form(*utf8).bytes;
            require(form == *utf8 || host::convert_charset(form, host::code_page_932, host::utf8).has_value(),
                    "a name's form is UTF-8 or code page 932");
        }
    }
    return 0;
}
