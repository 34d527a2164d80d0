// Whole units of body lines to bytes, many cells at a time where the processor can: pairs
// of cells (4649, 24~) and groups of four (86~) of one set of cells, up to the first unit
// that holds anything else. What comes after that unit is for the caller's own rule. And
// the other way, bytes to the cells of whole units, as the encoder writes them.
#pragma once

#include "alphabets.hpp"
#include "cell_lookup.hpp"
#include "simd_paths.hpp"
#include "unit_tables.hpp"

#include <cstddef>

namespace zarn {

// The ways a unit decoder can go: one cell after the other, or sixteen (SSSE3) or
// thirty-two (AVX2) at once, as every vector kernel of the programs goes.
using UnitPath = simd::Path;
using simd::processor_has;

class UnitDecoder {
public:
    // The whole units at p, at most `units` of them (four bytes of input a pair, eight a
    // group), as long as every cell of a unit is a cell of values 0 to 63 of the set:
    // their bytes into out (one a pair, three a group), and their number back. Only those
    // units' bytes are read. out has room for the bytes of all `units` units; those past
    // the units decoded may be overwritten.
    std::size_t pairs(const unsigned char* p, std::size_t units, unsigned char* out) const {
        return row(false, p, units, out);
    }
    std::size_t groups(const unsigned char* p, std::size_t units, unsigned char* out) const {
        return row(true, p, units, out);
    }

    // The same for `rows` rows of `units` units each, the k-th at p + k * stride (such as
    // the body lines of a block of input), their bytes one row after the other: the
    // units decoded in all, up to the first unit that holds anything else.
    std::size_t pair_rows(const unsigned char* p, std::size_t stride, std::size_t units, std::size_t rows,
                          unsigned char* out) const {
        return pair_rows_by(path_, p, stride, units, rows, out);
    }
    std::size_t group_rows(const unsigned char* p, std::size_t stride, std::size_t units, std::size_t rows,
                           unsigned char* out) const {
        return group_rows_by(path_, p, stride, units, rows, out);
    }

    // The same by a given way, which the processor must have: scalar is the reference
    // the others are held to.
    std::size_t pair_rows_by(UnitPath path, const unsigned char* p, std::size_t stride, std::size_t units,
                             std::size_t rows, unsigned char* out) const {
        return rows_by(false, path, p, stride, units, rows, out);
    }
    std::size_t group_rows_by(UnitPath path, const unsigned char* p, std::size_t stride, std::size_t units,
                              std::size_t rows, unsigned char* out) const {
        return rows_by(true, path, p, stride, units, rows, out);
    }

    // The way pairs() and group_rows() and the rest go: the fastest this processor has
    // for the set.
    UnitPath path() const { return path_; }
    // The cells of the set, and their values.
    const CellLookup& cells() const { return cells_; }

private:
    friend const UnitDecoder& kanji_units();
    friend const UnitDecoder& kana_units();
    friend const UnitDecoder& combined_units();
    // The set: the cells of values 0 to 63 that cells gives, whose tables are these; a set
    // of both alphabets has each one's own as parts.
    UnitDecoder(const CellLookup& cells, const UnitTables& tables, const UnitDecoder* kanji_part = nullptr,
                const UnitDecoder* kana_part = nullptr);
    std::size_t rows_by(bool groups, UnitPath path, const unsigned char* p, std::size_t stride, std::size_t units,
                        std::size_t rows, unsigned char* out) const;
    std::size_t row(bool groups, const unsigned char* p, std::size_t units, unsigned char* out) const;
    std::size_t row_one_by_one(bool groups, const unsigned char* p, std::size_t units, unsigned char* out) const;

    const CellLookup& cells_;
    UnitTables tables_{};
    UnitPath path_ = UnitPath::scalar;
    UnitKernels::DecodeRow row_[2] = {nullptr, nullptr};  // pairs, groups by path_
    // A line of both alphabets' cells is most often all of one of them, which a part
    // decodes for less: the kanji part where the first byte is a kanji cell's lead or
    // above (the kana cells' leads are all below), the kana part elsewhere.
    const UnitDecoder* kanji_part_;
    const UnitDecoder* kana_part_;
    unsigned char lowest_kanji_lead_ = 0;
};

// The other way: bytes to the cells of whole units of one alphabet's cells 0 to 63, as
// the encoder writes them.
class UnitEncoder {
public:
    // The cells of values 0 to 63 are alphabet's first 64, as a text spells them: the
    // format's Shift-JIS bytes, or the same cells in another two-byte form.
    explicit UnitEncoder(const Cell* alphabet);

    // `rows` rows of `units` whole units from in, one row after the other (one byte a
    // pair, three a group), to their cells (four bytes a pair, eight a group), the k-th
    // row's at out + k * stride.
    void pair_rows(const unsigned char* in, std::size_t units, std::size_t rows, unsigned char* out,
                   std::size_t stride) const {
        pair_rows_by(path_, in, units, rows, out, stride);
    }
    void group_rows(const unsigned char* in, std::size_t units, std::size_t rows, unsigned char* out,
                    std::size_t stride) const {
        group_rows_by(path_, in, units, rows, out, stride);
    }
    // The same by a given way, which the processor must have; scalar is the reference.
    void pair_rows_by(UnitPath path, const unsigned char* in, std::size_t units, std::size_t rows,
                      unsigned char* out, std::size_t stride) const {
        rows_by(false, path, in, units, rows, out, stride);
    }
    void group_rows_by(UnitPath path, const unsigned char* in, std::size_t units, std::size_t rows,
                       unsigned char* out, std::size_t stride) const {
        rows_by(true, path, in, units, rows, out, stride);
    }
    UnitPath path() const { return path_; }

private:
    void rows_by(bool groups, UnitPath path, const unsigned char* in, std::size_t units, std::size_t rows,
                 unsigned char* out, std::size_t stride) const;

    CellTables tables_{};
    UnitPath path_ = UnitPath::scalar;
};

// Kanji cells 0-63 (4649, 86~); kana cells 0-63 (24~).
const UnitEncoder& kanji_unit_encoder();
const UnitEncoder& kana_unit_encoder();

// Kanji cells 0-63; kana cells 0-63; both at once (the values 64 to 69 of the extended
// decoder's view are left to its own rule).
const UnitDecoder& kanji_units();
const UnitDecoder& kana_units();
const UnitDecoder& combined_units();

// The decoder of the set a lookup holds: kanji_lookup(), kana_lookup() or
// combined_lookup().
const UnitDecoder& units_for(const CellLookup& cells);

}  // namespace zarn
