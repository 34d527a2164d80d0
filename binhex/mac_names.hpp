// The names of Mac files, as BinHex and AppleSingle carry them: bytes of the Mac's own
// character sets, Mac Japanese or Mac Roman, with no mark of which.
#pragma once

#include "locale_names.hpp"

#include <string>
#include <string_view>

namespace binhex {

// A Mac name in the form names take here (as a name from mail does): a name that is
// valid code page 932 and holds a two-byte character is Mac Japanese, whose two-byte
// codes code page 932 shares, and stays as it is; any other is Mac Roman, spelled in
// UTF-8 and then taken in its code page 932 form where every character has one. A '/'
// or '\' is no separator on the Mac: outside a two-byte character each becomes '_'.
std::string mac_name_form(std::string_view name);
// The same with the spelling of its bytes: Shift-JIS, or UTF-8 where a character has no
// code page 932 form. The name rules take it so, never reading its bytes again.
host::SpelledName spelled_mac_name(std::string_view name);

// Mac Roman to UTF-8, by Apple's table.
std::string mac_roman_to_utf8(std::string_view text);

}  // namespace binhex
