// Zarn text that a mailer or a desktop re-encoded: the same cells in UTF-8 (under either
// Unicode mapping of kana cell 4), EUC-JP or ISO-2022-JP, as dezarnx reads them too. A
// body line that is wholly such cells is taken back to the Shift-JIS bytes it was, and
// then read like any other; a line that is anything else stays as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace dezarn {

// The line (its bytes, without the line end) in Shift-JIS, written over its own start
// (that form is never longer): its length, or nothing when the line is not wholly cells
// of the two alphabets in one of these encodings, and is left as it was. A line that
// begins with an escape is ISO-2022-JP: ESC $ B or ESC $ @, the cells' JIS X 0208
// codes, then ESC ( B or ESC ( J or nothing; otherwise UTF-8 is tried, then EUC-JP.
std::optional<std::size_t> to_shift_jis_cells(char* line, std::size_t length);

// A header name written in ISO-2022-JP (a name that holds an escape), in Shift-JIS:
// ASCII and JIS X 0201 Roman as they are, JIS X 0208 by its codes, JIS X 0201 katakana
// as the half-width forms. Nothing when it is not such a name.
std::optional<std::string> name_from_iso_2022_jp(std::string_view name);

}  // namespace dezarn
