/*
 * Fills the byte-pair tables behind the cell lookups and hands out shared instances, each built on
 * the first call of its accessor; the word-keyed table is copied from the combined one.
 */
#include "cell_lookup.hpp"

#include "packing.hpp"

#include <cstring>

namespace zarn {

CellLookup::CellLookup(int kanji_cells, int kana_cells) {
    // add writes only the entries of the cells it is given, so every other pair must already hold
    // -1.
    values_.fill(-1);
    for (int i = 0; i < kanji_cells; ++i) add(kanji_alphabet[static_cast<std::size_t>(i)], i);
    for (int i = 0; i < kana_cells; ++i) add(kana_alphabet[static_cast<std::size_t>(i)], i);
}

void CellLookup::add(const Cell& cell, int value) {
    values_[static_cast<unsigned>(cell.lead) << 8 | cell.trail] = static_cast<std::int8_t>(value);
}

const CellLookup& kanji_lookup() {
    static const CellLookup lookup(cell_values, 0);
    return lookup;
}

const CellLookup& kana_lookup() {
    static const CellLookup lookup(0, kana_cell_count);
    return lookup;
}

const CellLookup& combined_lookup() {
    static const CellLookup lookup(kanji_cell_count, kana_cell_count);
    return lookup;
}

CellWordLookup::CellWordLookup(const CellLookup& cells) {
    // The loops reach all 65536 words, so values_ needs no fill beforehand.
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            std::uint16_t word;
            // Loaded the same way as in value(), so both agree in any byte order: on a
            // little-endian host the bytes 81 40 make word 0x4081, filled from entry 0x8140.
            std::memcpy(&word, pair, 2);
            values_[word] = cells.table()[lead << 8 | trail];
        }
    }
}

const CellWordLookup& combined_word_lookup() {
    static const CellWordLookup lookup(combined_lookup());
    return lookup;
}

}  // namespace zarn
