#include "line_decoder.hpp"

#include "cell_lookup.hpp"
#include "packing.hpp"
#include "vector_units.hpp"

namespace dezarnx {

namespace {

// The cells of both alphabets, kanji 0 to 69 and kana 0 to 63, and whole pairs and groups
// of their cells 0 to 63, found once.
const zarn::CellWordLookup& combined_cells = zarn::combined_word_lookup();
const zarn::UnitDecoder& combined_units = zarn::combined_units();

// The value of the cell at p.
inline int lookup(const zarn::CellWordLookup& cells, const char* p) {
    return cells.value(reinterpret_cast<const unsigned char*>(p));
}

// The two zarn rules over any source of cell values: a cursor whose value(k) is the
// value of the k-th cell from where it stands, or -1 where its bytes are no cell, and
// whose advance(n) steps over n cells. Every failed lookup is -1, so its sign bit
// survives the OR of all of them.
template <typename Cells>
int pairs_rule(std::size_t count, Cells cells, unsigned char* out) {
    if (count % 2 != 0) return line_refused;
    int bad = 0;
    for (std::size_t i = 0; i < count / 2; ++i, cells.advance(2)) {
        int hi = cells.value(0), lo = cells.value(1);
        bad |= hi | lo;
        out[i] = zarn::unpack_pair(hi, lo);
    }
    return bad < 0 ? line_refused : static_cast<int>(count / 2);
}

template <typename Cells>
int groups_rule(std::size_t count, Cells cells, unsigned char* out) {
    const std::size_t rest = count % 4;
    if (rest == 1) return line_refused;
    int bad = 0;
    unsigned char* q = out;
    for (std::size_t groups = count / 4; groups > 0; --groups, cells.advance(4), q += 3) {
        int a = cells.value(0), b = cells.value(1), c = cells.value(2), d = cells.value(3);
        bad |= a | b | c | d;
        q[0] = zarn::unpack_b0(a, b);
        q[1] = zarn::unpack_b1(b, c);
        q[2] = zarn::unpack_b2(c, d);
    }
    if (rest >= 2) {
        int a = cells.value(0), b = cells.value(1);
        bad |= a | b;
        *q++ = zarn::unpack_last_b0(a, b);
        if (rest == 3) {
            int c = cells.value(2);
            bad |= c;
            *q++ = zarn::unpack_last_b1(b, c);
        }
    }
    return bad < 0 ? line_refused : static_cast<int>(q - out);
}

// Cells as the Shift-JIS bytes of a line, looked up in the cells of both alphabets.
struct ShiftJisCells {
    const char* at;
    const zarn::CellWordLookup& cells;
    int value(std::size_t k) const { return lookup(cells, at + 2 * k); }
    void advance(std::size_t n) { at += 2 * n; }
};

// Cells already looked up.
struct CellValues {
    const std::int8_t* at;
    int value(std::size_t k) const { return at[k]; }
    void advance(std::size_t n) { at += n; }
};

}  // namespace

// A line of zarn text is whole cells of two bytes each.
int decode_pairs(const char* line, std::size_t length, unsigned char* out) {
    if (length % 2 != 0) return line_refused;
    // Whole pairs of cells 0 to 63, many at a time; the rest of the line from the first
    // pair that holds anything else (a value of 64 to 69, a pair that is no cell, a cell
    // left alone at the end) by the rule itself. Pairs are decoded each by itself, so the
    // two parts give the rule's bytes.
    const std::size_t whole = combined_units.pairs(reinterpret_cast<const unsigned char*>(line), length / 4, out);
    const int rest = pairs_rule(length / 2 - 2 * whole, ShiftJisCells{line + 4 * whole, combined_cells}, out + whole);
    return rest < 0 ? line_refused : static_cast<int>(whole) + rest;
}

int decode_groups(const char* line, std::size_t length, unsigned char* out) {
    if (length % 2 != 0) return line_refused;
    // Whole groups of cells 0 to 63, as the encoder writes them, many at a time; the rest
    // of the line from the first group that holds anything else (a value of 64 to 69, a
    // pair that is no cell, the short last group) by the rule itself. Groups are decoded
    // each by itself, so the two parts give the rule's bytes.
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    const auto* end = p + length;
    const std::size_t whole = combined_units.groups(p, length / 8, out);
    p += 8 * whole;
    unsigned char* q = out + 3 * whole;
    const int rest = groups_rule(static_cast<std::size_t>(end - p) / 2,
                                 ShiftJisCells{reinterpret_cast<const char*>(p), combined_cells}, q);
    return rest < 0 ? line_refused : static_cast<int>(q - out) + rest;
}

int decode_cell_values(DecodeType type, const std::int8_t* values, std::size_t count, unsigned char* out) {
    return type == DecodeType::pairs ? pairs_rule(count, CellValues{values}, out)
                                     : groups_rule(count, CellValues{values}, out);
}

int xdecode(DecodeType type, const char* line, std::size_t length, unsigned char* out, UuCheckMode& uu_check_mode) {
    switch (type) {
    case DecodeType::uuencode: return decode_uu_line(line, length, out, uu_check_mode);
    case DecodeType::pairs: return decode_pairs(line, length, out);
    case DecodeType::groups: return decode_groups(line, length, out);
    }
    return unknown_type;
}

}  // namespace dezarnx
