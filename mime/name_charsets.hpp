// The character sets names from mail come in, read the way Japanese mail needs: ISO-2022-JP,
// Shift_JIS and EUC-JP as the Windows supersets (NEC row 13 such as ①, the extension rows
// code page 932 has such as 髙), UTF-8, ASCII, Latin-1 and whatever else iconv knows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mime {

// The bytes of a name in the named character set, as UTF-8; nullopt when the set is
// unknown, or the bytes are no text of it. The set's name is as mail spells it, any case.
std::optional<std::string> name_to_utf8(std::string_view bytes, std::string_view charset);

// ISO-2022-JP as Windows writes it, to Shift-JIS bytes: every two-byte JIS code by the
// arithmetic that maps JIS X 0208 onto Shift-JIS (so NEC row 13 and the extension rows
// come along), half-width kana after ESC ( I or between SO and SI, ASCII and JIS-Roman
// as they are. nullopt for an escape or a byte outside that. Whether the result is text
// of code page 932 is for the caller to see.
std::optional<std::string> iso_2022_jp_to_shift_jis(std::string_view bytes);

}  // namespace mime
