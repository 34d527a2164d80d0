#include "vector_units.hpp"

#include "lines.hpp"
#include "packing.hpp"

#include <algorithm>

namespace zarn {

namespace {

struct SetCell {
    unsigned char lead, trail, value;
};

// The cells of a set, both alphabets' at most, in a list that compile-time code can keep.
struct CellList {
    SetCell cells[2 * cell_values] = {};
    std::size_t size = 0;
    constexpr SetCell* begin() { return cells; }
    constexpr SetCell* end() { return cells + size; }
    constexpr const SetCell* begin() const { return cells; }
    constexpr const SetCell* end() const { return cells + size; }
    constexpr const SetCell& operator[](std::size_t i) const { return cells[i]; }
    constexpr void push_back(const SetCell& c) { cells[size++] = c; }
    constexpr void erase(std::size_t from, std::size_t count) {
        std::copy(begin() + from + count, end(), begin() + from);
        size -= count;
    }
    template <typename Taken>
    constexpr void erase_if(Taken taken) {
        size = static_cast<std::size_t>(std::remove_if(begin(), end(), taken) - begin());
    }
};

// The one-by-one rules are the packing of this header.
constexpr bool packs_as_the_format_does() {
    for (int a = 0; a < cell_values; ++a) {
        for (int b = 0; b < cell_values; ++b) {
            if (pair_byte(a, b) != unpack_pair(a, b)) return false;
            const unsigned bits = group_bits(a, b, b ^ 21, a ^ 42);
            if ((bits >> 16) != unpack_b0(a, b) || ((bits >> 8) & 255) != unpack_b1(b, b ^ 21) ||
                (bits & 255) != unpack_b2(b ^ 21, a ^ 42))
                return false;
        }
    }
    return true;
}
static_assert(packs_as_the_format_does());

// The one-by-one encoders take the same cells as the format's packing gives.
constexpr bool unpacks_as_the_format_does() {
    for (int b = 0; b < 256; ++b) {
        const GroupCells g = pack_group(static_cast<unsigned char>(b), static_cast<unsigned char>(b ^ 0x5A), static_cast<unsigned char>(255 - b));
        const unsigned bits = static_cast<unsigned>(b << 16 | (b ^ 0x5A) << 8 | (255 - b));
        if (static_cast<int>(bits >> 18 & 63) != g.c0 || static_cast<int>(bits >> 12 & 63) != g.c1 ||
            static_cast<int>(bits >> 6 & 63) != g.c2 || static_cast<int>(bits & 63) != g.c3)
            return false;
        const PairCells p = pack_pair(static_cast<unsigned char>(b));
        if (p.first != b >> 6 || p.second != (b & 63)) return false;
    }
    return true;
}
static_assert(unpacks_as_the_format_does());
static_assert(line_pairs == max_body_line / pair_unit_bytes && line_groups == max_body_line / group_unit_bytes);

// A run or a window is worth its work only when it holds this many cells.
constexpr std::size_t least_cells_apart = 16;

// The longest run of cells with one lead byte whose trail bytes and values both go up
// one by one; taken out of cells.
constexpr bool take_run(CellList& cells, UnitTables& t) {
    std::sort(cells.begin(), cells.end(), [](const SetCell& a, const SetCell& b) {
        return a.lead != b.lead ? a.lead < b.lead : a.trail < b.trail;
    });
    std::size_t best = 0, best_length = 0;
    for (std::size_t start = 0, end = 0; start < cells.size; start = end) {
        for (end = start + 1; end < cells.size; ++end) {
            const SetCell& a = cells[end - 1];
            const SetCell& b = cells[end];
            if (b.lead != a.lead || b.trail != a.trail + 1 || b.value != a.value + 1) break;
        }
        if (end - start > best_length) best = start, best_length = end - start;
    }
    if (best_length < least_cells_apart) return false;
    t.has_run = true;
    t.run_lead = cells[best].lead;
    t.run_trail = cells[best].trail;
    t.run_count = static_cast<unsigned char>(best_length);
    t.run_value = cells[best].value;
    cells.erase(best, best_length);
    return true;
}

// The lead byte with the most cells, when their trail bytes fit the window; taken out
// of cells.
constexpr bool take_window(CellList& cells, UnitTables& t) {
    std::size_t count[256] = {};
    for (const SetCell& c : cells) ++count[c.lead];
    const auto lead = static_cast<unsigned char>(std::max_element(count, count + 256) - count);
    if (count[lead] < least_cells_apart) return false;
    unsigned char first = 255, last = 0;
    for (const SetCell& c : cells) {
        if (c.lead == lead) first = std::min(first, c.trail), last = std::max(last, c.trail);
    }
    if (last - first >= UnitTables::window_size) return false;
    t.has_window = true;
    t.window_lead = lead;
    t.window_trail = first;
    for (const SetCell& c : cells) {
        if (c.lead == lead) t.window[c.trail - first] = static_cast<unsigned char>(0x40 | c.value);
    }
    cells.erase_if([lead](const SetCell& c) { return c.lead == lead; });
    return true;
}

constexpr unsigned slot_of(const UnitTables& t, unsigned lead, unsigned trail) {
    if (t.slots_by == UnitTables::Slots::by_trail_of_one_lead) return (trail + t.slot_by_trail[trail >> 4]) & 15;
    const unsigned x = (trail + t.slot_by_lead[lead & 15] + t.slot_by_trail[trail >> 4]) & 255;
    return (x & 15) | (x >> 7) << 4;
}

// Offsets for the lead bytes' low halves, the trail bytes' high halves or both, as
// slots_by says, that give every cell a slot of its own, found by trying them in turn,
// the halves most cells share first. Gives up after a bounded number of tries.
class SlotSearch {
public:
    constexpr SlotSearch(const CellList& cells, UnitTables& t, UnitTables::Slots slots_by) : cells_(cells), t_(t) {
        t.slots_by = slots_by;
        by_lead_ = slots_by != UnitTables::Slots::by_trail_of_one_lead;
        by_trail_ = slots_by != UnitTables::Slots::by_lead;
        int shared[halves] = {};
        for (const SetCell& c : cells) {
            if (by_lead_) ++shared[c.lead & 15];
            if (by_trail_) ++shared[16 + (c.trail >> 4)];
        }
        // The halves that some cell has, most shared first, in order of their number
        // among equals.
        for (int h = 0; h < halves; ++h) {
            if (shared[h] == 0) continue;
            std::size_t at = half_count_++;
            for (; at > 0 && shared[order_[at - 1]] < shared[h]; --at) order_[at] = order_[at - 1];
            order_[at] = h;
        }
        for (std::size_t k = 0; k < half_count_; ++k) place_[order_[k]] = k;
    }
    constexpr bool run() {
        const bool one_lead = t_.slots_by == UnitTables::Slots::by_trail_of_one_lead;
        if (one_lead && std::any_of(cells_.begin(), cells_.end(), [&](const SetCell& c) { return c.lead != cells_[0].lead; }))
            return false;
        if (cells_.size > 0) t_.one_lead = cells_[0].lead;
        return cells_.size <= (one_lead ? 16u : static_cast<unsigned>(UnitTables::slots)) && choose(0);
    }

private:
    static constexpr int halves = 32;  // the lead's low halves, then the trail's high halves
    constexpr unsigned char& offset(int half) { return half < 16 ? t_.slot_by_lead[half] : t_.slot_by_trail[half - 16]; }
    constexpr bool chosen(int half, std::size_t upto) const { return place_[half] < upto; }
    // No two cells whose offsets are all chosen share a slot.
    constexpr bool apart(std::size_t upto) const {
        unsigned taken = 0;
        for (const SetCell& c : cells_) {
            if ((by_lead_ && !chosen(c.lead & 15, upto)) || (by_trail_ && !chosen(16 + (c.trail >> 4), upto))) continue;
            const unsigned bit = 1u << slot_of(t_, c.lead, c.trail);
            if (taken & bit) return false;
            taken |= bit;
        }
        return true;
    }
    constexpr bool choose(std::size_t k) {
        if (k == half_count_) return true;
        for (unsigned v = 0; v < 256; ++v) {
            if (++tries_ > 1000000) return false;
            offset(order_[k]) = static_cast<unsigned char>(v);
            if (apart(k + 1) && choose(k + 1)) return true;
        }
        offset(order_[k]) = 0;
        return false;
    }

    const CellList& cells_;
    UnitTables& t_;
    bool by_lead_ = false, by_trail_ = false;
    int order_[halves] = {};           // the halves to choose, in turn
    std::size_t half_count_ = 0;
    std::size_t place_[halves] = {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
                                  32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};  // each half's turn
    long tries_ = 0;
};

// Every cell of cells in its slot; in every empty slot a pair of lead 0 (no cell's)
// that lands in another.
constexpr void fill_slots(const CellList& cells, UnitTables& t) {
    bool used[UnitTables::slots] = {};
    for (const SetCell& c : cells) {
        const unsigned s = slot_of(t, c.lead, c.trail);
        used[s] = true;
        t.slot_lead[s] = c.lead;
        t.slot_trail[s] = c.trail;
        t.slot_value[s] = c.value;
    }
    for (unsigned s = 0; s < UnitTables::slots; ++s) {
        if (used[s]) continue;
        unsigned trail = 0;
        while (slot_of(t, 0, trail) == s) ++trail;
        t.slot_lead[s] = 0;
        t.slot_trail[s] = static_cast<unsigned char>(trail);
    }
}

// The tables as the kernels' registers take them.
constexpr void fill_lanes(UnitTables& t) {
    auto twice = [&](int lane, const unsigned char* sixteen) {
        std::copy(sixteen, sixteen + 16, t.lanes[lane]);
        std::copy(sixteen, sixteen + 16, t.lanes[lane] + 16);
    };
    auto all = [&](int lane, unsigned byte) { std::fill(t.lanes[lane], t.lanes[lane] + 32, static_cast<unsigned char>(byte)); };
    twice(UnitTables::by_lead_lane, t.slot_by_lead);
    twice(UnitTables::by_trail_lane, t.slot_by_trail);
    for (int half = 0; half < 2; ++half) {
        const std::size_t at = 16 * static_cast<std::size_t>(half);
        twice(UnitTables::lead_lanes + half, t.slot_lead + at);
        twice(UnitTables::trail_lanes + half, t.slot_trail + at);
        twice(UnitTables::value_lanes + half, t.slot_value + at);
    }
    for (int k = 0; k < 6; ++k) twice(UnitTables::window_lanes + k, t.window + 16 * static_cast<std::size_t>(k));
    // The run's trail is compared 0x80 higher, so that one signed comparison tests it.
    all(UnitTables::run_lead_lane, t.run_lead);
    all(UnitTables::run_start_lane, 0x80u - t.run_trail);
    all(UnitTables::run_end_lane, t.run_count - 0x80u);
    all(UnitTables::run_value_lane, t.run_value - 0x80u);
    all(UnitTables::window_lead_lane, t.window_lead);
    all(UnitTables::window_trail_lane, t.window_trail);
    all(UnitTables::one_lead_lane, t.one_lead);
    all(UnitTables::nibble_lane, 0x0F);
    all(UnitTables::slot_bits_lane, 0x8F);
    all(UnitTables::other_half_lane, 0x80);
    all(UnitTables::value_bits_lane, 63);
    // A lane's sixteen cells split into their leads and trails.
    constexpr unsigned char split[16] = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};
    twice(UnitTables::split_lane, split);
}

// The tables of the set; false when its cells have no such shape.
constexpr bool build_tables(CellList cells, UnitTables& t) {
    take_run(cells, t);
    take_window(cells, t);
    using Slots = UnitTables::Slots;
    // The cheapest slots that work: of one lead (the kernels allow them only without a
    // run), by the lead alone, by lead and trail.
    if (!(!t.has_run && SlotSearch(cells, t, Slots::by_trail_of_one_lead).run()) &&
        !SlotSearch(cells, t, Slots::by_lead).run() && !SlotSearch(cells, t, Slots::by_lead_and_trail).run())
        return false;
    fill_slots(cells, t);
    fill_lanes(t);
    t.shape = t.slots_by == Slots::by_trail_of_one_lead                          ? UnitTables::kana_shape
              : t.has_run && !t.has_window && t.slots_by == Slots::by_lead ? UnitTables::kanji_shape
                                                                               : UnitTables::any_shape;
    return true;
}

// The tables of the first kanji_cells kanji cells and kana_cells kana cells, built while
// the program is compiled: cells the kernels cannot tell apart this way fail the build.
consteval UnitTables tables_of(int kanji_cells, int kana_cells) {
    CellList set;
    for (int v = 0; v < kanji_cells; ++v) set.push_back({kanji_alphabet[static_cast<std::size_t>(v)].lead, kanji_alphabet[static_cast<std::size_t>(v)].trail, static_cast<unsigned char>(v)});
    for (int v = 0; v < kana_cells; ++v) set.push_back({kana_alphabet[static_cast<std::size_t>(v)].lead, kana_alphabet[static_cast<std::size_t>(v)].trail, static_cast<unsigned char>(v)});
    UnitTables t{};
    if (!build_tables(set, t)) throw "the cells of the set have no shape the unit kernels take";
    return t;
}

constexpr UnitTables kanji_tables = tables_of(cell_values, 0);
constexpr UnitTables kana_tables = tables_of(0, kana_cell_count);
constexpr UnitTables combined_tables = tables_of(cell_values, cell_values);

// The kernels of a way, or none for the scalar one.
const UnitKernels* kernels_of(UnitPath path) {
#if defined(__x86_64__)
    if (path == UnitPath::avx2) return &avx2_unit_kernels;
    if (path == UnitPath::ssse3) return &ssse3_unit_kernels;
#else
    (void)path;
#endif
    return nullptr;
}

}  // namespace

UnitDecoder::UnitDecoder(const CellLookup& cells, const UnitTables& tables, const UnitDecoder* kanji_part,
                         const UnitDecoder* kana_part)
    : cells_(cells), tables_(tables), kanji_part_(kanji_part), kana_part_(kana_part) {
    lowest_kanji_lead_ = std::min_element(kanji_alphabet.begin(), kanji_alphabet.end(), [](const Cell& a, const Cell& b) {
                             return a.lead < b.lead;
                         })->lead;
    tables_.cells = cells.table();
    path_ = simd::fastest_path();
    if (const UnitKernels* k = kernels_of(path_)) {
        row_[0] = k->decode_row[0][tables_.shape];
        row_[1] = k->decode_row[1][tables_.shape];
    }
}

namespace {

// Rows one cell at a time, as the vector kernels take them.
template <bool groups>
std::size_t rows_one_by_one(const UnitTables& t, const unsigned char* p, std::size_t stride, std::size_t units,
                            std::size_t rows, unsigned char* out) {
    for (std::size_t row = 0; row < rows; ++row, p += stride, out += units * (groups ? 3 : 1)) {
        const std::size_t n = decode_units_one_by_one<groups>(t.cells, p, units, out);
        if (n != units) return row * units + n;
    }
    return rows * units;
}

}  // namespace

std::size_t UnitDecoder::rows_by(bool groups, UnitPath path, const unsigned char* p, std::size_t stride,
                                 std::size_t units, std::size_t rows, unsigned char* out) const {
    if (units == 0 || rows == 0) return 0;
    if (const UnitKernels* k = kernels_of(path_ == UnitPath::scalar ? path_ : path)) {
        return k->decode_rows[groups][tables_.shape](tables_, p, stride, units, rows, out);
    }
    return groups ? rows_one_by_one<true>(tables_, p, stride, units, rows, out)
                  : rows_one_by_one<false>(tables_, p, stride, units, rows, out);
}

std::size_t UnitDecoder::row_one_by_one(bool groups, const unsigned char* p, std::size_t units, unsigned char* out) const {
    return groups ? decode_units_one_by_one<true>(tables_.cells, p, units, out)
                  : decode_units_one_by_one<false>(tables_.cells, p, units, out);
}

std::size_t UnitDecoder::row(bool groups, const unsigned char* p, std::size_t units, unsigned char* out) const {
    if (units == 0) return 0;
    const UnitKernels::DecodeRow decode = row_[groups];
    if (decode == nullptr) return row_one_by_one(groups, p, units, out);
    if (kanji_part_ == nullptr) return decode(tables_, p, units, out);
    // The part of the first cell's alphabet as far as it goes, then the whole set. Either
    // part gives the set's result; the other would only stop sooner.
    const UnitDecoder& part = p[0] >= lowest_kanji_lead_ ? *kanji_part_ : *kana_part_;
    const std::size_t n = part.row_[groups](part.tables_, p, units, out);
    if (n == units) return n;
    const std::size_t in = groups ? group_unit_bytes : pair_unit_bytes, bytes = groups ? 3 : 1;
    return n + decode(tables_, p + n * in, units - n, out + n * bytes);
}

UnitEncoder::UnitEncoder(const Cell* alphabet) {
    for (int v = 0; v < cell_values; ++v) {
        tables_.lead[v] = alphabet[v].lead;
        tables_.trail[v] = alphabet[v].trail;
    }
    path_ = simd::fastest_path();
}

void UnitEncoder::rows_by(bool groups, UnitPath path, const unsigned char* in, std::size_t units, std::size_t rows,
                          unsigned char* out, std::size_t stride) const {
    if (units == 0 || rows == 0) return;
    if (const UnitKernels* k = kernels_of(path)) return k->encode_rows[groups](tables_, in, units, rows, out, stride);
    const std::size_t unit_in = groups ? 3 : 1;
    for (std::size_t r = 0; r < rows; ++r) {
        if (groups) {
            encode_units_one_by_one<true>(tables_, in + r * units * unit_in, units, out + r * stride);
        } else {
            encode_units_one_by_one<false>(tables_, in + r * units * unit_in, units, out + r * stride);
        }
    }
}

const UnitEncoder& kanji_unit_encoder() {
    static const UnitEncoder encoder(kanji_alphabet.data());
    return encoder;
}

const UnitEncoder& kana_unit_encoder() {
    static const UnitEncoder encoder(kana_alphabet.data());
    return encoder;
}

const UnitDecoder& kanji_units() {
    static const UnitDecoder units(kanji_lookup(), kanji_tables);
    return units;
}

const UnitDecoder& kana_units() {
    static const UnitDecoder units(kana_lookup(), kana_tables);
    return units;
}

const UnitDecoder& combined_units() {
    static const UnitDecoder units(combined_lookup(), combined_tables, &kanji_units(), &kana_units());
    return units;
}

const UnitDecoder& units_for(const CellLookup& cells) {
    if (&cells == &kana_lookup()) return kana_units();
    if (&cells == &combined_lookup()) return combined_units();
    return kanji_units();
}

}  // namespace zarn
