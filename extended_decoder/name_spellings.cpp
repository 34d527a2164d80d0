/*
 * Turns the form of a name, on which the name rules work, into the spelling used on disk and in
 * messages. Conversion goes component by component, so separators stay as they are, and
 * SpelledPath::append keeps the form and the disk path in step.
 */
#include "name_spellings.hpp"

#include "name_rules.hpp"

#include <cstring>
#include <utility>

namespace dezarnx {

using host::Spelling;

Spelling typed_spelling(std::string_view text, const host::LocaleNames& names) {
    return names.follow_locale() && host::is_utf8(text) ? Spelling::in_utf8 : Spelling::in_shift_jis;
}

std::string disk_spelling(std::string_view form, Spelling spelling, const host::LocaleNames& names) {
    host::SpelledName name = names.local_spelling({std::string(form), spelling});
    char* const start = name.bytes.data();
    // Cut after the conversion, which can lengthen a name: 100 half-width katakana are 100 bytes
    // in Shift-JIS but 300 in UTF-8. The cut follows the spelling that came back, not the one
    // passed in.
    name.bytes.resize(static_cast<std::size_t>(
        fit_name(start, start + name.bytes.size(), longest_name, name.spelling) - start));
    return std::move(name.bytes);
}

std::string shown_path(std::string_view form, Spelling spelling, const host::LocaleNames& names) {
    if (!names.follow_locale()) return std::string(form);
    std::string shown;
    std::size_t start = 0;
    for (std::size_t i = 0;;) {
        const bool at_end = i == form.size();
        if (at_end || is_separator(form[i])) {
            shown += names.local_spelling({std::string(form.substr(start, i - start)), spelling}).bytes;
            if (at_end) return shown;
            shown += form[i++];
            start = i;
        } else {
            // Whole characters are stepped over, so a Shift-JIS trail byte 5C does not split a
            // component.
            i += host::character_length(form.substr(i), spelling);
        }
    }
}

std::string shown_name(const char* name, const host::LocaleNames& names) {
    const host::SpelledName form = names.shift_jis_form(name);
    return shown_path(form.bytes, form.spelling, names);
}

bool SpelledPath::append(std::string_view component, bool as_is) {
    std::string fitted;
    if (form_length + component.size() > path_size - 1) {
        if (as_is || !long_names) return false;
        fitted.assign(component);
        char* const start = fitted.data();
        fitted.resize(static_cast<std::size_t>(
            fit_name(start, start + fitted.size(), path_size - 1 - form_length, spelling) - start));
        // Nothing has been written yet, so a refusal leaves both paths as they were.
        if (fitted.empty()) return false;
        component = fitted;
    }
    std::memcpy(form + form_length, component.data(), component.size());
    const std::string spelled = as_is ? std::string(component) : disk_spelling(component, spelling, names);
    // No length check here: the header's static_assert gives the disk path three bytes for each
    // byte of form.
    std::memcpy(disk + disk_length, spelled.data(), spelled.size());
    cut_back(form_length + component.size(), disk_length + spelled.size());
    return true;
}

}  // namespace dezarnx
