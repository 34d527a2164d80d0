// The other forms a cell takes when mail re-encodes zarn text, derived from the cells'
// bytes. Every cell is a character of JIS X 0208, so each has a row-and-column code there
// (0x2121 to 0x7E7E), from which EUC-JP (each byte + 0x80) and ISO-2022-JP (the code
// itself after ESC $ B) follow.
#pragma once

#include "alphabets.hpp"

#include <cstdint>

namespace zarn {

constexpr std::uint16_t jis_code(const Cell& cell) {
    unsigned row = (cell.lead - (cell.lead <= 0x9F ? 0x70u : 0xB0u)) << 1;
    unsigned column;
    if (cell.trail < 0x9F) {
        row -= 1;
        column = cell.trail - (cell.trail >= 0x80 ? 0x20u : 0x1Fu);
    } else {
        column = cell.trail - 0x7Eu;
    }
    return static_cast<std::uint16_t>(row << 8 | column);
}

// In Unicode a cell is the character code page 932 shows (code_point), or, where that
// page departs from the JIS X 0208 mapping, the character of that mapping. Of the cells
// only kana cell 4 departs: FULLWIDTH TILDE there, WAVE DASH here. 0 when both agree.
constexpr char32_t jis_mapping_code_point(const Cell& cell) {
    return cell.code_point == U'\uFF5E' ? U'\u301C' : 0;
}

// FULLWIDTH TILDE, the code page 932 form of kana cell 4, has no place of its own in JIS
// X 0208; EUC-JP converters that keep it write it in JIS X 0212 (0x2237, the bytes 8F
// A2 B7). The one cell that takes such a form.
inline constexpr char32_t jis_x0212_tilde = U'\uFF5E';
inline constexpr std::uint16_t jis_x0212_tilde_code = 0x2237;

}  // namespace zarn
