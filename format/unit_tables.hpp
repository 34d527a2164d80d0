// The tables the vector unit decoders read, and those decoders, one for each kind of
// processor they are built for. Plain data and plain functions only: this header is also
// compiled for processors the program may not run on.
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

    // Every other cell, in one of 32 slots: the pair (lead, trail) lands in slot
    // (trail + slot_by_lead[lead & 15] + slot_by_trail[trail >> 4]) & 31 and is the cell
    // there when it is that slot's lead and trail. An empty slot holds a pair that lands
    // elsewhere, so no pair is ever taken for it.
    static constexpr int slots = 32;
    alignas(16) unsigned char slot_by_lead[16];
    alignas(16) unsigned char slot_by_trail[16];
    alignas(16) unsigned char slot_lead[slots];
    alignas(16) unsigned char slot_trail[slots];
    alignas(16) unsigned char slot_value[slots];
};

// Whole units at p, at most `units` of them, as long as all their cells are cells of
// the set: their bytes go to out, and the number of units decoded comes back. Pairs are
// two cells a byte (the low two bits of the first value, then the second), groups four
// cells for three bytes (Base64's grouping). Only the units' bytes at p are read; out has
// room for the bytes of all `units` units, and those past the units decoded may be
// overwritten. A call may stop short of a unit whose cells all count, fewer than sixteen
// cells before the end: the caller goes on from there.
using UnitKernel = std::size_t (*)(const UnitTables& tables, const unsigned char* p, std::size_t units,
                                   unsigned char* out);

#if defined(__x86_64__)
std::size_t decode_pairs_ssse3(const UnitTables&, const unsigned char*, std::size_t, unsigned char*);
std::size_t decode_groups_ssse3(const UnitTables&, const unsigned char*, std::size_t, unsigned char*);
std::size_t decode_pairs_avx2(const UnitTables&, const unsigned char*, std::size_t, unsigned char*);
std::size_t decode_groups_avx2(const UnitTables&, const unsigned char*, std::size_t, unsigned char*);
#endif

}  // namespace zarn
