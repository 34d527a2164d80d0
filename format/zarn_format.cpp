/*
 * Builds the tables that turn a two-byte cell into its value, each filled on its getter's first
 * call and shared by reference afterwards.
 */
#include "zarn_format.hpp"

namespace zarn {

// Byte pairs never added keep -1, apart from the alphabets' values, which start at 0.
CellLookup::CellLookup() { values_.fill(-1); }

void CellLookup::add(const Cell& cell, int value) {
    // Lead 0x88 and trail 0x9F give index 0x889F; values must stay within 127.
    values_[static_cast<unsigned>(cell.lead) << 8 | cell.trail] = static_cast<std::int8_t>(value);
}

const CellLookup& kanji_lookup() {
    static const CellLookup lookup = [] {
        CellLookup l;
        for (int i = 0; i < cell_values; ++i) l.add(kanji_alphabet[i], i);
        return l;
    }();
    return lookup;
}

const CellLookup& kana_lookup() {
    static const CellLookup lookup = [] {
        CellLookup l;
        for (int i = 0; i < kana_cell_count; ++i) l.add(kana_alphabet[i], i);
        return l;
    }();
    return lookup;
}

const CellLookup& combined_lookup() {
    static const CellLookup lookup = [] {
        CellLookup l;
        for (int i = 0; i < kanji_cell_count; ++i) l.add(kanji_alphabet[i], i);
        // Kana values start at 0 again, so a value alone does not tell its alphabet.
        for (int i = 0; i < kana_cell_count; ++i) l.add(kana_alphabet[i], i);
        return l;
    }();
    return lookup;
}

}  // namespace zarn
