// Names in a UTF-8 locale, both ways, on any bytes: a conversion is whole and gives the
// same characters back (the very name, or one code page 932 does not tell from it),
// otherwise the name stays as its bytes; a cut keeps whole characters in both spellings.
// In any other locale a name is its bytes.
#include "charset.hpp"
#include "fuzz_support.hpp"
#include "locale_names.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using fuzzing::require;
using host::SpelledName;
using host::Spelling;

const host::LocaleNames utf8_locale(true);
const host::LocaleNames other_locale(false);

// UTF-8 as glibc reads it, apart from the walk under test.
bool glibc_reads_utf8(std::string_view text) {
    return host::convert_charset(text, host::utf8, "UTF-16LE").has_value();
}

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The characters of text in its spelling; every step stays inside the text.
std::size_t characters(std::string_view text, Spelling spelling) {
    std::size_t count = 0;
    for (std::size_t n; !text.empty(); text.remove_prefix(n), ++count) {
        n = host::character_length(text, spelling);
        require(n >= 1 && n <= text.size() && n <= 4, "a character lies within the text");
    }
    return count;
}

void check_shift_jis_form(std::string_view name) {
    SpelledName form = utf8_locale.shift_jis_form(name);
    bool utf8_beyond_ascii = glibc_reads_utf8(name) && !is_ascii(name);
    const Spelling reading = host::name_reading(name);
    require(reading == Spelling::in_shift_jis || utf8_beyond_ascii, "only UTF-8 beyond ASCII reads as UTF-8");
    // Bytes that read both ways read as Shift-JIS only when they are Shift-JIS text.
    if (utf8_beyond_ascii && reading == Spelling::in_shift_jis)
        require(host::convert_charset(name, host::code_page_932, host::utf8).has_value(),
                "a UTF-8 name read as Shift-JIS is Shift-JIS text");
    if (form.bytes == name) {
        // A name read as UTF-8 beyond ASCII never has the same bytes as its form.
        require(form.spelling == reading, "a name left as it is keeps the spelling it is read in");
        return;
    }
    require(form.spelling == Spelling::in_shift_jis, "a converted name is Shift-JIS");
    require(reading == Spelling::in_utf8, "only a name read as UTF-8 is converted");
    require(characters(form.bytes, Spelling::in_shift_jis) == characters(name, Spelling::in_utf8),
            "the form has as many characters as the name");
    SpelledName back = utf8_locale.local_spelling(form);
    require(back.spelling == Spelling::in_utf8 && glibc_reads_utf8(back.bytes), "the form has a UTF-8 spelling");
    require(back.bytes == name || utf8_locale.shift_jis_form(back.bytes).bytes == form.bytes,
            "the spelling gives back the name, or one with the same form");
    // What has a code page 932 form reads as UTF-8 again: the choice is stable.
    require(host::name_reading(name) == Spelling::in_utf8, "a converted name reads as UTF-8");
}

void check_local_spelling(std::string_view bytes) {
    SpelledName name{std::string(bytes), Spelling::in_shift_jis};
    SpelledName shown = utf8_locale.local_spelling(name);
    if (shown.spelling == Spelling::in_shift_jis) {
        require(shown.bytes == bytes, "a name without a UTF-8 spelling stays as its bytes");
        return;
    }
    require(glibc_reads_utf8(shown.bytes), "the spelling is UTF-8");
    require(characters(shown.bytes, Spelling::in_utf8) == characters(bytes, Spelling::in_shift_jis),
            "the spelling has as many characters as the name");
    require(utf8_locale.local_spelling(utf8_locale.shift_jis_form(shown.bytes)).bytes == shown.bytes,
            "the spelling is stable: its form spells it again");
    // The UTF-8 spelling of the UTF-8 form is the same name.
    require(utf8_locale.local_spelling({shown.bytes, Spelling::in_utf8}).bytes == shown.bytes,
            "a UTF-8 name stays");
}

// The cut of a form to limit bytes ends between two characters, as close to the limit as
// whole characters allow, and its spelling in the locale is the start of the whole one's.
void check_cut(const SpelledName& form, std::size_t limit) {
    std::size_t kept = host::whole_characters(form.bytes, limit, form.spelling);
    std::size_t at = 0;
    while (at < kept) at += host::character_length(std::string_view(form.bytes).substr(at), form.spelling);
    require(at == kept && kept <= limit && kept <= form.bytes.size(), "the cut ends between characters");
    if (kept < form.bytes.size()) {
        require(kept + host::character_length(std::string_view(form.bytes).substr(kept), form.spelling) > limit,
                "the cut keeps every character that fits");
    }
    SpelledName whole = utf8_locale.local_spelling(form);
    SpelledName part = utf8_locale.local_spelling({form.bytes.substr(0, kept), form.spelling});
    if (whole.spelling == Spelling::in_utf8) {
        require(part.spelling == Spelling::in_utf8 && whole.bytes.starts_with(part.bytes),
                "the cut's spelling is the start of the whole name's");
    }
}

// A name without format characters: none begins a character of it, and it is no longer.
void check_format_characters(std::string_view name) {
    for (Spelling spelling : {Spelling::in_shift_jis, Spelling::in_utf8}) {
        const std::string kept = host::without_format_characters(name, spelling);
        require(kept.size() <= name.size(), "no longer than the name");
        for (std::string_view rest = kept; !rest.empty(); rest.remove_prefix(host::character_length(rest, spelling)))
            require(host::format_character_length(rest, spelling) == 0, "no format character is left whole");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte: the cut's limit; the rest is the name.
    std::size_t limit = data[0];
    std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);

    require(host::is_utf8(name) == glibc_reads_utf8(name), "UTF-8 as glibc reads it");
    check_shift_jis_form(name);
    check_local_spelling(name);
    check_format_characters(name);
    check_cut(utf8_locale.shift_jis_form(name), limit);
    check_cut({std::string(name), Spelling::in_shift_jis}, limit);

    SpelledName form = other_locale.shift_jis_form(name);
    require(form.bytes == name && form.spelling == Spelling::in_shift_jis, "another locale keeps the bytes");
    SpelledName shown = other_locale.local_spelling(form);
    require(shown.bytes == name && shown.spelling == Spelling::in_shift_jis, "another locale shows the bytes");
    return 0;
}
