// Zarn text that mail has re-encoded: the same cells in UTF-8 (under either Unicode
// mapping of kana cell 4), EUC-JP or ISO-2022-JP. A body line refused as Shift-JIS cells
// is taken back to its cells here, and decoded as if it had arrived so.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dezarnx {

// The encodings mail re-encodes zarn text in.
enum class Reencoding : std::uint8_t { iso_2022_jp, utf8, euc_jp };

// The values of the line's cells (kanji cells 0 to 69, kana cells 0 to 63, as the cell
// table gives them), written to values (room for length entries is enough): their
// number, or -1 when the line is not wholly cells in any of these encodings. UTF-8 is
// tried first, then EUC-JP; a line that begins with an escape is ISO-2022-JP: ESC $ B or
// ESC $ @, the cells' JIS X 0208 codes, and ESC ( B or ESC ( J at the end or nothing. A
// character maps to a cell only by being that cell: nothing is folded, and the two forms
// of one kanji stay two cells. The encoding the line was found in goes to found, when
// given.
int reencoded_cell_values(const char* line, std::size_t length, std::int8_t* values, Reencoding* found = nullptr);

}  // namespace dezarnx
