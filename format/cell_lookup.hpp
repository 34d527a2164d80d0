// From a cell's two bytes to its value, in tables built once from the alphabets: one
// entry for every byte pair. Each decoder sees the cells its texts may hold.
#pragma once

#include "alphabets.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace zarn {

// A set of cells: the value of the cell made of two bytes, -1 for a pair that is none.
class CellLookup {
public:
    int value(unsigned char lead, unsigned char trail) const {
        return values_[static_cast<unsigned>(lead) << 8 | trail];
    }
    // The table itself, indexed by lead * 256 + trail, for loops that index it directly.
    const std::int8_t* table() const { return values_.data(); }

private:
    friend const CellLookup& kanji_lookup();
    friend const CellLookup& kana_lookup();
    friend const CellLookup& combined_lookup();
    // The first kanji_cells cells of the kanji alphabet and kana_cells of the kana.
    CellLookup(int kanji_cells, int kana_cells);
    void add(const Cell& cell, int value);
    std::array<std::int8_t, 65536> values_;
};

// The same cells keyed by a cell's two bytes read as one 16-bit word in the host's byte
// order, so that finding a cell in a line is one load of the line and one of the table.
class CellWordLookup {
public:
    explicit CellWordLookup(const CellLookup& cells);
    int value(const unsigned char* p) const {
        std::uint16_t word;
        std::memcpy(&word, p, 2);
        return values_[word];
    }

private:
    std::array<std::int8_t, 65536> values_;
};

// Kanji cells 0-63 (the basic decoder's view of 4649 and 86~ text).
const CellLookup& kanji_lookup();
// Kana cells 0-63 (type 24~).
const CellLookup& kana_lookup();
// Both alphabets at once, kanji cells 0-69 with their values 0-69 and kana 0-63: the
// extended decoder's view, where the header selects only the packing.
const CellLookup& combined_lookup();

// combined_lookup() keyed by words.
const CellWordLookup& combined_word_lookup();

}  // namespace zarn
