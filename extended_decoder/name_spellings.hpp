// How a name is spelled on disk and in messages. In a UTF-8 locale a header name that is
// UTF-8 is taken in its Shift-JIS form, and every name rule works on that form; what is
// created below the output directory, and every name shown, is that form spelled in
// UTF-8. A name that has no Shift-JIS form stays UTF-8. In any other locale names are
// bytes, as they come. The locale's way with names is given, never looked up here.
#pragma once

#include "locale_names.hpp"
#include "sizes.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace dezarnx {

// How the user's own text (-O) is walked: in a UTF-8 locale, UTF-8 text as UTF-8; any
// other as Shift-JIS, as names are.
host::Spelling typed_spelling(std::string_view text, const host::LocaleNames& names);

// The spelling of a component's form on disk: in a UTF-8 locale a Shift-JIS form spelled
// in UTF-8 (one that has none stays as its bytes), cut where it would be longer than a
// file system takes.
std::string disk_spelling(std::string_view form, host::Spelling spelling, const host::LocaleNames& names);

// A path as it is shown: each component of the form spelled as on disk, the separators
// as they are.
std::string shown_path(std::string_view form, host::Spelling spelling, const host::LocaleNames& names);

// A header name as the reports show it: in a UTF-8 locale its form spelled in UTF-8, so
// that a Shift-JIS name and the same name re-encoded to UTF-8 show alike.
std::string shown_name(const char* name, const host::LocaleNames& names);

// A path as the walk makes it: the form the name rules work on, which is what a path may
// be at most path_size - 1 bytes of, and beside it the path as it is spelled on disk and
// in messages. Both start with the output directory as given; below it each component on
// disk is the spelling of its form.
struct SpelledPath {
    char* form;  // path_size bytes
    char* disk;  // shown_path_size bytes
    host::Spelling spelling;
    const host::LocaleNames& names;
    // Long names: a component too long for the room the path leaves is cut to it, as a
    // name is to what a file system takes (name_rules.hpp's fit_name), rather than refused.
    bool long_names = false;
    std::size_t form_length = 0;
    std::size_t disk_length = 0;

    // Both ended where they were at an earlier point.
    void cut_back(std::size_t form_at, std::size_t disk_at) {
        form[form_length = form_at] = '\0';
        disk[disk_length = disk_at] = '\0';
    }
    // A component added with its spelling on disk, or a separator or "." as it is; false
    // when the form does not fit (with long names, when not a character of it would).
    bool append(std::string_view component, bool as_is = false);
};
static_assert(shown_path_size >= 3 * (path_size - 1) + 1, "a form's spelling fits the disk path");

}  // namespace dezarnx
