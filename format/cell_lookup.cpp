#include "cell_lookup.hpp"

#include "packing.hpp"

#include <cstring>

namespace zarn {

CellLookup::CellLookup(int kanji_cells, int kana_cells) {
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
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            std::uint16_t word;
            std::memcpy(&word, pair, 2);
            values_[word] = cells.table()[lead << 8 | trail];
        }
    }
}

const CellWordLookup& combined_word_lookup() {
    static const CellWordLookup lookup(combined_lookup());
    return lookup;
}

namespace {

// Four bytes as one load from memory reads them, whatever the host's byte order.
std::uint32_t word_of(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char mark) {
    const unsigned char bytes[4] = {b0, b1, b2, mark};
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

}  // namespace

GroupDecoder::GroupDecoder(const CellLookup& cells) {
    static_assert(all_marks == 0x0F000000u || all_marks == 0x0Fu);
    for (unsigned at = 0; at < 65536; ++at) {
        const int c = cells.table()[at];
        if (c < 0 || c >= cell_values) continue;
        place_[0][at] = word_of(unpack_b0(c, 0), 0, 0, 1);
        place_[1][at] = word_of(unpack_b0(0, c), unpack_b1(c, 0), 0, 2);
        place_[2][at] = word_of(0, unpack_b1(0, c), unpack_b2(c, 0), 4);
        place_[3][at] = word_of(0, 0, unpack_b2(0, c), 8);
    }
}

const GroupDecoder& kanji_groups() {
    static const GroupDecoder groups(kanji_lookup());
    return groups;
}

const GroupDecoder& combined_groups() {
    static const GroupDecoder groups(combined_lookup());
    return groups;
}

}  // namespace zarn
