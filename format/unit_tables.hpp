// The tables the vector unit decoders and encoders read, and those kernels, one for each
// kind of processor they are built for. Plain data and plain functions only: this header
// is also compiled for processors the program may not run on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn {

// How one set of cells (two bytes each, values 0 to 63) is told from every other byte
// pair, sixteen or thirty-two pairs at once. A cell is found in at most one of three
// places; a pair found in none is no cell of the set.
struct UnitTables {
    // A run: the lead byte run_lead with the run_count trail bytes from run_trail on,
    // whose values go up one by one from run_value.
    bool has_run;
    unsigned char run_lead, run_trail, run_count, run_value;

    // A window: the lead byte window_lead with the trail bytes from window_trail on;
    // window[trail - window_trail] is 0x40 plus the value, or 0 where the pair is no cell.
    bool has_window;
    unsigned char window_lead, window_trail;
    static constexpr int window_size = 96;
    alignas(16) unsigned char window[window_size];

    // Every other cell, in one of 32 slots: the pair (lead, trail) lands where bits 0 to 3
    // and 7 of the byte (trail + slot_by_lead[lead & 15] + slot_by_trail[trail >> 4])
    // point (bit 7 picks the second sixteen), and is the cell there when it is that
    // slot's lead and trail. An empty slot holds a pair that lands elsewhere, so no pair
    // is ever taken for it. Kanji need no offsets by the trail. Cells that share one
    // lead byte, sixteen at most (kana's after the window), take 16 slots by the trail
    // alone, (trail + slot_by_trail[trail >> 4]) & 15, and that lead is one_lead.
    enum class Slots : unsigned char { by_lead, by_lead_and_trail, by_trail_of_one_lead };
    Slots slots_by;
    // The parts a kernel looks at: kanji's (a run, slots by the lead), kana's (a window,
    // slots of one lead) or any (all three; a part a set lacks never matches).
    enum Shape : unsigned char { kanji_shape, kana_shape, any_shape };
    Shape shape;
    unsigned char one_lead;
    static constexpr int slots = 32;
    alignas(16) unsigned char slot_by_lead[16];
    alignas(16) unsigned char slot_by_trail[16];
    alignas(16) unsigned char slot_lead[slots];
    alignas(16) unsigned char slot_trail[slots];
    alignas(16) unsigned char slot_value[slots];

    // Every pair's value, -1 where it is no cell (CellLookup's table), for the units
    // left over.
    const std::int8_t* cells;

    // Every table and byte above as a kernel's register takes it: its sixteen bytes
    // twice, or the byte in all 32 (the run's bytes as the kernels compare them).
    enum Lane {
        by_lead_lane, by_trail_lane, lead_lanes, trail_lanes = lead_lanes + 2, value_lanes = trail_lanes + 2,
        window_lanes = value_lanes + 2, run_lead_lane = window_lanes + 6, run_start_lane, run_end_lane,
        run_value_lane, window_lead_lane, window_trail_lane, one_lead_lane,
        // And the kernels' own constants, which a register loaded this way takes for less
        // than one built where it is used.
        nibble_lane, slot_bits_lane, other_half_lane, value_bits_lane, split_lane, lane_count
    };
    alignas(32) unsigned char lanes[lane_count][32];
};

// How values 0 to 63 become the two bytes of their cells in one alphabet.
struct CellTables {
    alignas(16) unsigned char lead[64];
    alignas(16) unsigned char trail[64];
};

// The units of a whole body line (as lines.hpp has them, checked where both are
// seen): rows of them take the shortest way.
inline constexpr std::size_t line_pairs = 18, line_groups = 9;

// The kernels of one kind of processor.
struct UnitKernels {
    // Rows of whole units, the k-th row of `units` units at p + k * stride (four bytes of
    // input a pair, eight a group), decoded as long as every cell of a unit is a cell of
    // the set: their bytes into out, one row after the other (one byte a pair, the low
    // two bits of the first value and the second; three a group, Base64's grouping); the
    // number of units decoded in all comes back. Only the rows' units are read; out has
    // room for the bytes of all of them, and those past the units decoded may be
    // overwritten. By pairs (0) or groups (1), and the set's shape.
    using DecodeRows = std::size_t (*)(const UnitTables& tables, const unsigned char* p, std::size_t stride,
                                       std::size_t units, std::size_t rows, unsigned char* out);
    DecodeRows decode_rows[2][3];
    // The same for one row, as a line's decoder calls it.
    using DecodeRow = std::size_t (*)(const UnitTables& tables, const unsigned char* p, std::size_t units,
                                      unsigned char* out);
    DecodeRow decode_row[2][3];
    // The other way: rows of `units` whole units at in, one row after the other (one byte
    // a pair, three a group), to their cells (four bytes a pair, eight a group), the k-th
    // row's at out + k * stride.
    using EncodeRows = void (*)(const CellTables& tables, const unsigned char* in, std::size_t units,
                                std::size_t rows, unsigned char* out, std::size_t stride);
    EncodeRows encode_rows[2];
};

#if defined(__x86_64__)
extern const UnitKernels ssse3_unit_kernels;  // sixteen cells at a time
extern const UnitKernels avx2_unit_kernels;   // thirty-two
#endif

// Both for one row, one cell after the other: the reference, and the last units of a
// row that fill no register. cells is the set's lookup by lead * 256 + trail: a value
// of 0 to 63, or another for a pair that is none of the set (which has a bit above the
// low six, and survives the OR of a unit's values). Each file has its own copy, built
// for its processor.
namespace {

inline unsigned pair_at(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

// The packing rules, as packing.hpp has them (checked against it where both are seen).
constexpr unsigned char pair_byte(int hi, int lo) { return static_cast<unsigned char>((hi & 3) << 6 | lo); }
constexpr unsigned group_bits(int c0, int c1, int c2, int c3) {
    return static_cast<unsigned>(c0 << 18 | c1 << 12 | c2 << 6 | c3);
}

// The cell of a value into two bytes at out.
inline void put_cell(const CellTables& t, unsigned value, unsigned char* out) {
    out[0] = t.lead[value];
    out[1] = t.trail[value];
}

template <bool groups>
inline void encode_units_one_by_one(const CellTables& t, const unsigned char* in, std::size_t units, unsigned char* out) {
    for (std::size_t n = 0; n < units; ++n) {
        if constexpr (groups) {
            const unsigned bits = static_cast<unsigned>(in[3 * n] << 16 | in[3 * n + 1] << 8 | in[3 * n + 2]);
            for (std::size_t k = 0; k < 4; ++k) put_cell(t, bits >> (18 - 6 * k) & 63, out + 8 * n + 2 * k);
        } else {
            put_cell(t, in[n] >> 6, out + 4 * n);
            put_cell(t, in[n] & 63u, out + 4 * n + 2);
        }
    }
}

template <bool groups>
inline std::size_t decode_units_one_by_one(const std::int8_t* cells, const unsigned char* p, std::size_t units,
                                           unsigned char* out) {
    std::size_t n = 0;
    if constexpr (groups) {
        for (; n < units; ++n, p += 8, out += 3) {
            const int c0 = cells[pair_at(p)], c1 = cells[pair_at(p + 2)];
            const int c2 = cells[pair_at(p + 4)], c3 = cells[pair_at(p + 6)];
            if (((c0 | c1 | c2 | c3) & ~63) != 0) break;
            const unsigned bits = group_bits(c0, c1, c2, c3);
            out[0] = static_cast<unsigned char>(bits >> 16);
            out[1] = static_cast<unsigned char>(bits >> 8);
            out[2] = static_cast<unsigned char>(bits);
        }
    } else {
        for (; n < units; ++n, p += 4) {
            const int hi = cells[pair_at(p)], lo = cells[pair_at(p + 2)];
            if (((hi | lo) & ~63) != 0) break;
            out[n] = pair_byte(hi, lo);
        }
    }
    return n;
}

}  // namespace

}  // namespace zarn
