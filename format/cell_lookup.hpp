// From a cell's two bytes to its value, in tables built once from the alphabets: one
// entry for every byte pair. Each decoder sees the cells its texts may hold.
#pragma once

#include "alphabets.hpp"

#include <array>
#include <bit>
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

// 86~ a whole group at a time. For each of the four places of a group and every two
// bytes, the bits that a cell of value 0 to 63 there adds to the group's three bytes, and
// in the fourth byte a mark for its place: a pair that is no such cell adds nothing, so
// the four marks are all there only when all four cells are. Built once for a set of
// cells, as a static object (its tables start zero and only the cells' entries are set).
class GroupDecoder {
public:
    // The group of four cells at p (eight bytes): complete() tells whether all four are
    // cells of values 0 to 63; then the word's first three bytes in memory are the
    // group's three bytes, and the fourth byte may be overwritten.
    std::uint32_t group(const unsigned char* p) const {
        return place_[0][pair(p)] | place_[1][pair(p + 2)] | place_[2][pair(p + 4)] | place_[3][pair(p + 6)];
    }
    static bool complete(std::uint32_t group) { return (group & all_marks) == all_marks; }

private:
    friend const GroupDecoder& kanji_groups();
    friend const GroupDecoder& combined_groups();
    explicit GroupDecoder(const CellLookup& cells);
    static unsigned pair(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }
    // The four marks, in the word's fourth byte in memory.
    static constexpr std::uint32_t all_marks = std::endian::native == std::endian::little ? 0x0F000000u : 0x0Fu;
    std::uint32_t place_[4][65536];
};

// combined_lookup() keyed by words.
const CellWordLookup& combined_word_lookup();

// Whole 86~ groups of kanji cells 0-63, and of the cells 0-63 of both alphabets.
const GroupDecoder& kanji_groups();
const GroupDecoder& combined_groups();

}  // namespace zarn
