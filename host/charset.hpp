// Text from one character set to another through iconv(3): names that mail and other
// systems spell in UTF-8, ISO-2022-JP, EUC-JP or Latin-1 taken to code page 932 and
// back. For names and other short texts; bodies never pass through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The character set names iconv knows for the sets the programs meet.
inline constexpr const char* code_page_932 = "CP932";
inline constexpr const char* utf8 = "UTF-8";

// text converted from the set from to the set to, whole; nullopt when iconv knows
// neither name, or when some byte sequence of text is no character of from or has no
// form in to. iconv is trusted with the rest: glibc drops a few characters without a
// word (the Unicode tag characters) and turns others into ASCII (code page 932 makes the
// yen sign a backslash), so names go through code_page_932_form and utf8_spelling
// (locale_names.hpp), which check that every character was kept.
std::optional<std::string> convert_charset(std::string_view text, const char* from, const char* to);

}  // namespace host
