// The vector unit decoders and encoders, written once over 128-bit and 256-bit registers.
// Included only by the files compiled for a processor's instruction set
// (unit_kernels_ssse3.cpp, unit_kernels_avx2.cpp); everything here has internal linkage,
// so no code built for one processor is ever taken for another's.
#pragma once

#include "six_bit_packing.hpp"
#include "unit_tables.hpp"
#include "vector_ops.hpp"

namespace zarn {
namespace {

// The cells of a 256-bit register stand in two 128-bit lanes, sixteen each (32 bytes of
// input, the first lane's before the second's), so that every shuffle stays in its lane.
using namespace simd;

// The two halves of one lane's sixteen cells.
inline void load_cells(V16, const unsigned char* p, V16& first, V16& second) {
    first = load(V16{}, p);
    second = load(V16{}, p + 16);
}
inline std::uint64_t load8(const unsigned char* p) {
    std::uint64_t w;
    __builtin_memcpy(&w, p, 8);
    return w;
}
inline V16 two_eights(const unsigned char* a, const unsigned char* b) {
    return _mm_set_epi64x(static_cast<long long>(load8(b)), static_cast<long long>(load8(a)));
}
// Eight bytes of each of four rows, stride apart, as the cells of one lane.
inline void load_four_eights(V16, const unsigned char* p, std::size_t stride, V16& first, V16& second) {
    first = two_eights(p, p + stride);
    second = two_eights(p + 2 * stride, p + 3 * stride);
}
// Eight bytes at the start of the lane, sixteen of pairs' cells; twelve of groups'.
inline void store_pair_bytes(unsigned char* out, V16 bytes) { _mm_storel_epi64(reinterpret_cast<V16*>(out), bytes); }
inline void store_group_bytes(unsigned char* out, V16 bytes) {
    _mm_storel_epi64(reinterpret_cast<V16*>(out), bytes);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    __builtin_memcpy(out + 8, &last, 4);
}

#if defined(__AVX2__)
inline void load_cells(V32, const unsigned char* p, V32& first, V32& second) {
    first = _mm256_loadu2_m128i(reinterpret_cast<const V16*>(p + 32), reinterpret_cast<const V16*>(p));
    second = _mm256_loadu2_m128i(reinterpret_cast<const V16*>(p + 48), reinterpret_cast<const V16*>(p + 16));
}
// The first four rows in the first lane, the next four in the second.
inline void load_four_eights(V32, const unsigned char* p, std::size_t stride, V32& first, V32& second) {
    V16 a, b, c, d;
    load_four_eights(V16{}, p, stride, a, b);
    load_four_eights(V16{}, p + 4 * stride, stride, c, d);
    first = _mm256_set_m128i(c, a);
    second = _mm256_set_m128i(d, b);
}
// The first lane's bytes, then the second's.
inline void store_pair_bytes(unsigned char* out, V32 bytes) {
    _mm_storeu_si128(reinterpret_cast<V16*>(out), _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
}
inline void store_group_bytes(unsigned char* out, V32 bytes) {
    const V32 joined = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<V16*>(out), _mm256_castsi256_si128(joined));
    _mm_storel_epi64(reinterpret_cast<V16*>(out + 16), _mm256_extracti128_si256(joined, 1));
}
#endif

// The tables as registers, loaded where they are used: a kernel called for one line
// builds nothing first, and one called for many keeps in registers what it can.
template <typename V>
struct Tables {
    explicit Tables(const UnitTables& tables) : t(tables) {}
    V lane(int k) const { return lane_of(V{}, t.lanes[k]); }
    V by_lead() const { return lane(UnitTables::by_lead_lane); }
    V by_trail() const { return lane(UnitTables::by_trail_lane); }
    V lead(int half) const { return lane(UnitTables::lead_lanes + half); }
    V trail(int half) const { return lane(UnitTables::trail_lanes + half); }
    V value(int half) const { return lane(UnitTables::value_lanes + half); }
    V window(int k) const { return lane(UnitTables::window_lanes + k); }
    V run_lead() const { return lane(UnitTables::run_lead_lane); }
    V run_start() const { return lane(UnitTables::run_start_lane); }
    V run_end() const { return lane(UnitTables::run_end_lane); }
    V run_value() const { return lane(UnitTables::run_value_lane); }
    V window_lead() const { return lane(UnitTables::window_lead_lane); }
    V window_trail() const { return lane(UnitTables::window_trail_lane); }
    V one_lead() const { return lane(UnitTables::one_lead_lane); }
    const UnitTables& t;
};

// Of 32 entries, sixteen in first and sixteen in second: the one that bits 0 to 3 and 7
// of index point to; other_half is the index with bit 7 turned over. A shuffle finds 0
// where its index has bit 7.
template <typename V>
inline V entry_of_32(V first, V second, V index, V other_half) {
    return either(shuffle(first, index), shuffle(second, other_half));
}

// The value of every cell, and in is_cell all ones where the pair is a cell of the set.
template <typename V, typename Shape>
inline V cell_values(const Tables<V>& t, V lead, V trail, V& is_cell) {
    const V nibble = t.lane(UnitTables::nibble_lane);
    V value;
    if constexpr (Shape::slots == UnitTables::Slots::by_trail_of_one_lead) {
        const V slot = both(add(trail, shuffle(t.by_trail(), both(shift_right<4>(trail), nibble))), nibble);
        is_cell = both(equal(lead, t.one_lead()), equal(trail, shuffle(t.trail(0), slot)));
        value = shuffle(t.value(0), slot);
    } else {
        V slot = add(trail, shuffle(t.by_lead(), both(lead, nibble)));
        if constexpr (Shape::slots == UnitTables::Slots::by_lead_and_trail) {
            slot = add(slot, shuffle(t.by_trail(), both(shift_right<4>(trail), nibble)));
        }
        slot = both(slot, t.lane(UnitTables::slot_bits_lane));
        const V other_half = differ(slot, t.lane(UnitTables::other_half_lane));
        is_cell = both(equal(lead, entry_of_32(t.lead(0), t.lead(1), slot, other_half)), equal(trail, entry_of_32(t.trail(0), t.trail(1), slot, other_half)));
        value = entry_of_32(t.value(0), t.value(1), slot, other_half);
    }
    if constexpr (Shape::run) {
        // The trail's place in the run, 0x80 higher, so that one signed comparison tests it.
        const V place = add(trail, t.run_start());
        const V in_run = both(equal(lead, t.run_lead()), greater(t.run_end(), place));
        value = pick(value, add(place, t.run_value()), in_run);
        is_cell = either(is_cell, in_run);
    }
    if constexpr (Shape::window) {
        // Six tables of sixteen, chosen by bits 4 to 6 of the place; a place of 128 or
        // more finds 0 in all of them.
        const V place = sub(trail, t.window_trail());
        const V b4 = shift_left<3>(place), b5 = shift_left<2>(place), b6 = shift_left<1>(place);
        const V w01 = pick_by_top_bit(shuffle(t.window(0), place), shuffle(t.window(1), place), b4);
        const V w23 = pick_by_top_bit(shuffle(t.window(2), place), shuffle(t.window(3), place), b4);
        const V w45 = pick_by_top_bit(shuffle(t.window(4), place), shuffle(t.window(5), place), b4);
        const V entry = pick_by_top_bit(pick_by_top_bit(w01, w23, b5), pick_by_top_bit(w45, splat(V{}, 0), b5), b6);
        const V in_window = both(equal(lead, t.window_lead()), greater(entry, splat(V{}, 0)));
        value = pick(value, both(entry, t.lane(UnitTables::value_bits_lane)), in_window);
        is_cell = either(is_cell, in_window);
    }
    return value;
}

// The cells of one register, its two halves as load_cells gives them, to their bytes,
// packed at the start of each lane: the mask of the cells that are cells of the set, one
// bit a cell in the order of the input.
template <typename V, bool groups, typename Shape>
inline std::uint32_t cells_to_bytes(const Tables<V>& t, V first, V second, V& bytes) {
    const V split = t.lane(UnitTables::split_lane);
    first = shuffle(first, split);
    second = shuffle(second, split);
    V is_cell;
    const V values = cell_values<V, Shape>(t, low_halves(first, second), high_halves(first, second), is_cell);
    if constexpr (groups) {
        bytes = group_bytes(values);
    } else {
        bytes = pair_bytes(values);
    }
    return top_bits(is_cell);
}

template <typename V, bool groups, typename Shape>
inline std::uint32_t block_bytes(const Tables<V>& t, const unsigned char* p, V& bytes) {
    V first, second;
    load_cells(V{}, p, first, second);
    return cells_to_bytes<V, groups, Shape>(t, first, second, bytes);
}

template <bool groups, typename V>
inline void store_bytes(unsigned char* out, V bytes) {
    if constexpr (groups) {
        store_group_bytes(out, bytes);
    } else {
        store_pair_bytes(out, bytes);
    }
}

// The same, the bytes stored at out.
template <typename V, bool groups, typename Shape>
inline std::uint32_t decode_block(const Tables<V>& t, const unsigned char* p, unsigned char* out) {
    V bytes;
    const std::uint32_t mask = block_bytes<V, groups, Shape>(t, p, bytes);
    store_bytes<groups>(out, bytes);
    return mask;
}

// Cells in one register, and the mask of all of them.
template <typename V> constexpr std::size_t cells_in = sizeof(V);  // two bytes a cell, two halves
template <typename V> constexpr std::uint32_t all_cells = all_bytes<V>;

// The whole units before the first cell that is none of the set, from a register's mask.
template <bool groups>
inline std::size_t first_refused(std::uint32_t mask) {
    return static_cast<std::size_t>(__builtin_ctz(~mask)) / (groups ? 4 : 2);
}

// The units of one row: whole registers of Wide, then of Narrow, then the last few units
// one cell at a time. The units decoded come back.
template <typename Wide, typename Narrow, bool groups, typename Shape>
inline std::size_t decode_row(const Tables<Wide>& wide, const Tables<Narrow>& narrow, const std::int8_t* cells,
                              const unsigned char* p, std::size_t units, unsigned char* out) {
    constexpr std::size_t unit_cells = groups ? 4 : 2;
    constexpr std::size_t unit_bytes = groups ? 3 : 1;
    constexpr std::size_t wide_units = cells_in<Wide> / unit_cells;
    constexpr std::size_t narrow_units = cells_in<Narrow> / unit_cells;
    auto stopped = [](std::size_t at, std::uint32_t mask) { return at + first_refused<groups>(mask); };
    std::size_t done = 0;
    if constexpr (sizeof(Wide) != sizeof(Narrow)) {
        for (; units - done >= wide_units; done += wide_units) {
            const std::uint32_t mask = decode_block<Wide, groups, Shape>(wide, p + done * unit_cells * 2, out + done * unit_bytes);
            if (mask != all_cells<Wide>) return stopped(done, mask);
        }
    }
    for (; units - done >= narrow_units; done += narrow_units) {
        const std::uint32_t mask = decode_block<Narrow, groups, Shape>(narrow, p + done * unit_cells * 2, out + done * unit_bytes);
        if (mask != all_cells<Narrow>) return stopped(done, mask);
    }
    return done + decode_units_one_by_one<groups>(cells, p + done * unit_cells * 2, units - done, out + done * unit_bytes);
}

// Fewer than four bytes from one place to another.
inline void copy_few(unsigned char* to, const unsigned char* from, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// Whole body lines, the k-th at p + k * stride, their bytes one line after the other, a
// register's worth of lines (eight, or four) at a time: the lines decoded whole, or, if
// one of them holds a cell of none of the set, the units decoded before it (in all, with
// refused set). A line's 36 cells fill a wide register (two narrow ones) and leave four
// over: those of all the lines are gathered into one register, decoded first, and their
// bytes put in place after each line's first cells.
template <typename Wide, typename Narrow, bool groups, typename Shape>
std::size_t decode_lines(const Tables<Wide>& wide, const unsigned char* p, std::size_t stride, std::size_t lines,
                         unsigned char* out, bool& refused) {
    constexpr std::size_t unit_in = groups ? 8 : 4, unit_bytes = groups ? 3 : 1;
    constexpr std::size_t units = groups ? line_groups : line_pairs;
    constexpr std::size_t wide_units = cells_in<Wide> * 2 / unit_in;
    constexpr std::size_t tail_units = 8 / unit_in;
    constexpr std::size_t head_units = units - tail_units;
    constexpr std::size_t tail_rows = cells_in<Wide> / 4;
    static_assert(head_units % wide_units == 0);
    std::size_t r = 0;
    for (; lines - r >= tail_rows; r += tail_rows) {
        Wide first, second, tail_bytes;
        load_four_eights(Wide{}, p + r * stride + head_units * unit_in, stride, first, second);
        const std::uint32_t tail_mask = cells_to_bytes<Wide, groups, Shape>(wide, first, second, tail_bytes);
        alignas(32) unsigned char tails[sizeof(Wide)];
        store(tails, tail_bytes);
        const unsigned char* at = p + r * stride;
        unsigned char* to = out + r * units * unit_bytes;
        for (std::size_t k = 0; k < tail_rows; ++k, at += stride, to += units * unit_bytes) {
            for (std::size_t h = 0; h < head_units; h += wide_units) {
                const std::uint32_t mask = decode_block<Wide, groups, Shape>(wide, at + h * unit_in, to + h * unit_bytes);
                if (mask != all_cells<Wide>) {
                    refused = true;
                    return (r + k) * units + h + first_refused<groups>(mask);
                }
            }
            // Each lane holds four lines' bytes.
            const std::uint32_t line_mask = tail_mask >> (4 * k) & 15;
            const unsigned char* bytes = tails + k / 4 * 16 + k % 4 * tail_units * unit_bytes;
            if (line_mask != 15) {
                const std::size_t tail = first_refused<groups>(line_mask);
                copy_few(to + head_units * unit_bytes, bytes, tail * unit_bytes);
                refused = true;
                return (r + k) * units + head_units + tail;
            }
            __builtin_memcpy(to + head_units * unit_bytes, bytes, tail_units * unit_bytes);
        }
    }
    return r * units;
}

// Rows of units, the k-th at p + k * stride, their bytes one row after the other: the
// units decoded in all, up to the first that holds a cell of none of the set. Rows that
// are whole body lines take the way above, a register's worth at a time.
template <typename Wide, typename Narrow, bool groups, typename Shape>
std::size_t decode_rows(const UnitTables& t, const unsigned char* p, std::size_t stride, std::size_t units,
                        std::size_t rows, unsigned char* out) {
    const Tables<Wide> wide(t);
    const Tables<Narrow> narrow(t);
    constexpr std::size_t unit_in = groups ? 8 : 4, unit_bytes = groups ? 3 : 1;
    auto run = [&](const unsigned char* at, std::size_t n, unsigned char* to) {
        return decode_row<Wide, Narrow, groups, Shape>(wide, narrow, t.cells, at, n, to);
    };
    if (rows == 1 || stride == units * unit_in) return run(p, rows * units, out);
    std::size_t r = 0;
    if (units == (groups ? line_groups : line_pairs)) {
        bool refused = false;
        const std::size_t decoded = decode_lines<Wide, Narrow, groups, Shape>(wide, p, stride, rows, out, refused);
        if (refused) return decoded;
        r = decoded / units;
    }
    for (; r < rows; ++r) {
        const std::size_t n = run(p + r * stride, units, out + r * units * unit_bytes);
        if (n != units) return r * units + n;
    }
    return rows * units;
}

// The other way, values to cells: the cells' lead and trail bytes by value, in every lane.
template <typename V>
struct CellRegisters {
    explicit CellRegisters(const CellTables& t)
        : lead{table(V{}, t.lead), table(V{}, t.lead + 16), table(V{}, t.lead + 32), table(V{}, t.lead + 48)},
          trail{table(V{}, t.trail), table(V{}, t.trail + 16), table(V{}, t.trail + 32), table(V{}, t.trail + 48)} {}
    V lead[4], trail[4];
};

// Of 64 entries: the one that index (0 to 63) points to; bits 4 and 5 pick the table.
template <typename V>
inline V entry_of_64(const V (&t)[4], V index) {
    const V b4 = shift_left<3>(index), b5 = shift_left<2>(index);
    return pick_by_top_bit(pick_by_top_bit(shuffle(t[0], index), shuffle(t[1], index), b4),
                           pick_by_top_bit(shuffle(t[2], index), shuffle(t[3], index), b4), b5);
}

// The cells of sixteen values a lane, the first eight's bytes, then the last eight's.
template <typename V>
inline void cells_of(const CellRegisters<V>& t, V values, V& first, V& second) {
    const V lead = entry_of_64(t.lead, values), trail = entry_of_64(t.trail, values);
    first = bytes_low(lead, trail);
    second = bytes_high(lead, trail);
}

// Sixteen input bytes a lane to their pairs of cells, 64 bytes a lane, in order.
template <typename V>
inline void pair_cells(const CellRegisters<V>& t, V in, V (&out)[4]) {
    // The first cell's value is one of four: the tables' first sixteen hold it.
    const V hi = both(shift_right<6>(in), splat(V{}, 3)), lo = both(in, splat(V{}, 63));
    const V hi_lead = shuffle(t.lead[0], hi), hi_trail = shuffle(t.trail[0], hi);
    V lo_first, lo_second;
    cells_of(t, lo, lo_first, lo_second);
    const V hi_first = bytes_low(hi_lead, hi_trail), hi_second = bytes_high(hi_lead, hi_trail);
    out[0] = words_low(hi_first, lo_first);
    out[1] = words_high(hi_first, lo_first);
    out[2] = words_low(hi_second, lo_second);
    out[3] = words_high(hi_second, lo_second);
}

// Four groups' twelve bytes, the group's three bytes in a row from offset in a lane, to
// their sixteen values: each group's four in a row.
template <typename V>
inline V group_values(V in, V spread) {
    // Each 32-bit word gets the bytes b1 b0 b2 b1, from which two products move each
    // six-bit value to a byte of its own.
    const V x = shuffle(in, spread);
    const V a_c = high_products(both(x, words(V{}, 0x0FC0FC00)), words(V{}, 0x04000040));
    const V b_d = low_products(both(x, words(V{}, 0x003F03F0)), words(V{}, 0x01000010));
    return either(a_c, b_d);
}

constexpr signed char spread_from_0[16] = {1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10};
constexpr signed char spread_from_4[16] = {5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14};

inline void store_cells(unsigned char* out, const V16 (&cells)[2]) {
    store(out, cells[0]);
    store(out + 16, cells[1]);
}
inline void store_pair_cells(unsigned char* out, const V16 (&cells)[4]) {
    for (std::size_t k = 0; k < 4; ++k) store(out + 16 * k, cells[k]);
}
#if defined(__AVX2__)
// The first lane's cells, then the second's.
inline void store_cells(unsigned char* out, const V32 (&cells)[2]) {
    store(out, _mm256_permute2x128_si256(cells[0], cells[1], 0x20));
    store(out + 32, _mm256_permute2x128_si256(cells[0], cells[1], 0x31));
}
inline void store_pair_cells(unsigned char* out, const V32 (&cells)[4]) {
    store(out, _mm256_permute2x128_si256(cells[0], cells[1], 0x20));
    store(out + 32, _mm256_permute2x128_si256(cells[2], cells[3], 0x20));
    store(out + 64, _mm256_permute2x128_si256(cells[0], cells[1], 0x31));
    store(out + 96, _mm256_permute2x128_si256(cells[2], cells[3], 0x31));
}
#endif

// Four groups a lane (twelve bytes at in, the second lane's right after) to their cells at
// out; the sixteen bytes loaded for a lane end where its groups end unless they are a
// row's first.
template <typename V>
inline void encode_group_block(const CellRegisters<V>& t, const unsigned char* in, bool first, unsigned char* out) {
    V values;
    if constexpr (sizeof(V) == 16) {
        values = first ? group_values(load(V16{}, in), lane_bytes(V16{}, spread_from_0))
                       : group_values(load(V16{}, in - 4), lane_bytes(V16{}, spread_from_4));
    } else {
#if defined(__AVX2__)
        const V16 lower = first ? lane_bytes(V16{}, spread_from_0) : lane_bytes(V16{}, spread_from_4);
        const V32 loaded = _mm256_loadu2_m128i(reinterpret_cast<const V16*>(in + 8), reinterpret_cast<const V16*>(first ? in : in - 4));
        values = group_values(loaded, _mm256_set_m128i(lane_bytes(V16{}, spread_from_4), lower));
#endif
    }
    V cells[2];
    cells_of(t, values, cells[0], cells[1]);
    store_cells(out, cells);
}

// The cells of a row's units in whole registers of Wide, then of Narrow; the units done.
template <typename Wide, typename Narrow, bool groups>
inline std::size_t encode_registers(const CellRegisters<Wide>& wide, const CellRegisters<Narrow>& narrow,
                                    const unsigned char* in, std::size_t units, unsigned char* out) {
    constexpr std::size_t wide_units = groups ? sizeof(Wide) / 4 : sizeof(Wide);
    constexpr std::size_t narrow_units = groups ? sizeof(Narrow) / 4 : sizeof(Narrow);
    std::size_t done = 0;
    if constexpr (groups) {
        // The first register of a row reads sixteen bytes from its start.
        if (3 * units < 16) return 0;
        if constexpr (sizeof(Wide) != sizeof(Narrow)) {
            for (; units - done >= wide_units; done += wide_units) encode_group_block(wide, in + 3 * done, done == 0, out + 8 * done);
        }
        for (; units - done >= narrow_units; done += narrow_units) encode_group_block(narrow, in + 3 * done, done == 0, out + 8 * done);
    } else {
        if constexpr (sizeof(Wide) != sizeof(Narrow)) {
            for (; units - done >= wide_units; done += wide_units) {
                Wide cells[4];
                pair_cells(wide, load(Wide{}, in + done), cells);
                store_pair_cells(out + 4 * done, cells);
            }
        }
        for (; units - done >= narrow_units; done += narrow_units) {
            Narrow cells[4];
            pair_cells(narrow, load(Narrow{}, in + done), cells);
            store_pair_cells(out + 4 * done, cells);
        }
    }
    return done;
}

// Whole body lines to their cells: the lines' first units (eight groups, or sixteen
// pairs) fill registers, two lines' pairs a wide one; their last eight bytes of cells (a
// group, or two pairs) are made for eight lines at once, their units gathered side by
// side first.
template <typename Wide, typename Narrow, bool groups>
void encode_lines(const CellRegisters<Wide>& wide, const CellRegisters<Narrow>& narrow, const unsigned char* in,
                  std::size_t lines, unsigned char* out, std::size_t stride) {
    constexpr std::size_t unit_in = groups ? 3 : 1, unit_out = groups ? 8 : 4;
    constexpr std::size_t units = groups ? line_groups : line_pairs;
    constexpr std::size_t head = groups ? 8 : 16;
    constexpr std::size_t line_in = units * unit_in;
    static_assert((units - head) * unit_out == 8);
    for (std::size_t r = 0; r + 8 <= lines; r += 8, in += 8 * line_in, out += 8 * stride) {
        // 24 or 16 bytes of the lines' ends, and room for the sixteen a register reads.
        unsigned char ends[32] = {};
        for (std::size_t k = 0; k < 8; ++k) __builtin_memcpy(ends + k * (units - head) * unit_in, in + k * line_in + head * unit_in, (units - head) * unit_in);
        unsigned char cells[64];
        if constexpr (groups) {
            encode_group_block(narrow, ends, true, cells);
            encode_group_block(narrow, ends + 12, false, cells + 32);
        } else {
            Narrow c[4];
            pair_cells(narrow, load(Narrow{}, ends), c);
            store_pair_cells(cells, c);
        }
        if constexpr (groups) {
            for (std::size_t k = 0; k < 8; ++k) {
                if constexpr (sizeof(Wide) != sizeof(Narrow)) {
                    encode_group_block(wide, in + k * line_in, true, out + k * stride);
                } else {
                    encode_group_block(narrow, in + k * line_in, true, out + k * stride);
                    encode_group_block(narrow, in + k * line_in + 12, false, out + k * stride + 32);
                }
            }
        } else if constexpr (sizeof(Wide) != sizeof(Narrow)) {
#if defined(__AVX2__)
            for (std::size_t k = 0; k < 8; k += 2) {
                V32 c[4];
                pair_cells(wide, _mm256_loadu2_m128i(reinterpret_cast<const V16*>(in + (k + 1) * line_in), reinterpret_cast<const V16*>(in + k * line_in)), c);
                for (std::size_t part = 0; part < 4; ++part) {
                    store(out + k * stride + 16 * part, _mm256_castsi256_si128(c[part]));
                    store(out + (k + 1) * stride + 16 * part, _mm256_extracti128_si256(c[part], 1));
                }
            }
#endif
        } else {
            for (std::size_t k = 0; k < 8; ++k) {
                Narrow c[4];
                pair_cells(narrow, load(Narrow{}, in + k * line_in), c);
                store_pair_cells(out + k * stride, c);
            }
        }
        for (std::size_t k = 0; k < 8; ++k) __builtin_memcpy(out + k * stride + head * unit_out, cells + 8 * k, 8);
    }
}

// Rows of units to their cells: eight whole body lines at a time where rows are such
// lines; otherwise whole registers of Wide, then of Narrow, the rest one by one.
template <typename Wide, typename Narrow, bool groups>
void encode_rows(const CellTables& tables, const unsigned char* in, std::size_t units, std::size_t rows,
                 unsigned char* out, std::size_t stride) {
    const CellRegisters<Wide> wide(tables);
    const CellRegisters<Narrow> narrow(tables);
    constexpr std::size_t unit_in = groups ? 3 : 1, unit_out = groups ? 8 : 4;
    std::size_t r = 0;
    if (units == (groups ? line_groups : line_pairs)) {
        r = rows - rows % 8;
        encode_lines<Wide, Narrow, groups>(wide, narrow, in, r, out, stride);
    }
    for (; r < rows; ++r) {
        const std::size_t done = encode_registers<Wide, Narrow, groups>(wide, narrow, in + r * units * unit_in, units, out + r * stride);
        encode_units_one_by_one<groups>(tables, in + (r * units + done) * unit_in, units - done, out + r * stride + done * unit_out);
    }
}

// Which parts of the tables a kernel looks at, as UnitTables::Shape names them.
template <bool with_run, bool with_window, UnitTables::Slots slots_by>
struct Parts {
    static constexpr bool run = with_run, window = with_window;
    static constexpr UnitTables::Slots slots = slots_by;
};
using KanjiShape = Parts<true, false, UnitTables::Slots::by_lead>;
using KanaShape = Parts<false, true, UnitTables::Slots::by_trail_of_one_lead>;
using AnyShape = Parts<true, true, UnitTables::Slots::by_lead_and_trail>;

// One row: a line's decoder calls for one at a time.
template <typename Wide, typename Narrow, bool groups, typename Shape>
std::size_t decode_one_row(const UnitTables& t, const unsigned char* p, std::size_t units, unsigned char* out) {
    return decode_row<Wide, Narrow, groups, Shape>(Tables<Wide>(t), Tables<Narrow>(t), t.cells, p, units, out);
}

// The kernels for one kind of processor, Wide registers and Narrow ones, for every shape.
template <typename Wide, typename Narrow>
constexpr UnitKernels kernels_for() {
    return {{{&decode_rows<Wide, Narrow, false, KanjiShape>, &decode_rows<Wide, Narrow, false, KanaShape>,
              &decode_rows<Wide, Narrow, false, AnyShape>},
             {&decode_rows<Wide, Narrow, true, KanjiShape>, &decode_rows<Wide, Narrow, true, KanaShape>,
              &decode_rows<Wide, Narrow, true, AnyShape>}},
            {{&decode_one_row<Wide, Narrow, false, KanjiShape>, &decode_one_row<Wide, Narrow, false, KanaShape>,
              &decode_one_row<Wide, Narrow, false, AnyShape>},
             {&decode_one_row<Wide, Narrow, true, KanjiShape>, &decode_one_row<Wide, Narrow, true, KanaShape>,
              &decode_one_row<Wide, Narrow, true, AnyShape>}},
            {&encode_rows<Wide, Narrow, false>, &encode_rows<Wide, Narrow, true>}};
}

}  // namespace
}  // namespace zarn
