// The unit decoders, every way the processor has, against a plain model: each cell found
// by a search of its alphabet, units decoded one after the other up to the first that
// holds a pair of no value 0 to 63.
#include "vector_units.hpp"

#include "packing.hpp"
#include "processor_paths.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zarn;
using testing_support::path_name;
using testing_support::processor_paths;

struct Set {
    const char* name;
    const UnitDecoder& units;
    bool kanji, kana;  // whose cells 0 to 63 it holds
};

const Set sets[] = {
    {"kanji", kanji_units(), true, false},
    {"kana", kana_units(), false, true},
    {"combined", combined_units(), true, true},
};

int model_value(const Set& set, unsigned char lead, unsigned char trail) {
    for (std::size_t v = 0; v < cell_values; ++v) {
        if (set.kanji && kanji_alphabet[v].lead == lead && kanji_alphabet[v].trail == trail) return static_cast<int>(v);
        if (set.kana && kana_alphabet[v].lead == lead && kana_alphabet[v].trail == trail) return static_cast<int>(v);
    }
    return -1;
}

struct Decoded {
    std::size_t units;
    std::string bytes;
    bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Decoded& d) { return os << d.units << " units"; }

Decoded model(const Set& set, bool groups, const std::string& line) {
    const std::size_t cells = groups ? 4 : 2;
    Decoded d{0, ""};
    for (std::size_t at = 0; at + 2 * cells <= line.size(); at += 2 * cells, ++d.units) {
        int v[4];
        for (std::size_t k = 0; k < cells; ++k) {
            v[k] = model_value(set, static_cast<unsigned char>(line[at + 2 * k]), static_cast<unsigned char>(line[at + 2 * k + 1]));
            if (v[k] < 0) return d;
        }
        if (groups) {
            const unsigned bits = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
            d.bytes += static_cast<char>(bits >> 16);
            d.bytes += static_cast<char>(bits >> 8);
            d.bytes += static_cast<char>(bits);
        } else {
            d.bytes += static_cast<char>((v[0] & 3) << 6 | v[1]);
        }
    }
    return d;
}

// The line held in a buffer of exactly its whole units, out in one of exactly their
// bytes, so that a read or write past either is caught by the address sanitizer; without
// it, a guard after out shows a write past it. By the way asked for, as one row; by the
// set's own way, as a line's decoder asks (a set of both alphabets tries its first
// cell's first), when the line decoder is given.
Decoded decode(const Set& set, UnitPath path, bool groups, const std::string& line, bool as_a_line = false) {
    const std::size_t units = line.size() / (groups ? 8 : 4);
    const std::vector<unsigned char> in(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(units * (groups ? 8 : 4)));
    const std::size_t room = units * (groups ? 3 : 1);
    constexpr std::size_t guard = 32;
    std::vector<unsigned char> out(room + guard, 0xA5);
    const std::size_t n = as_a_line ? (groups ? set.units.groups(in.data(), units, out.data()) : set.units.pairs(in.data(), units, out.data()))
                          : groups  ? set.units.group_rows_by(path, in.data(), 0, units, 1, out.data())
                                    : set.units.pair_rows_by(path, in.data(), 0, units, 1, out.data());
    for (std::size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "written past the units' bytes";
    return {n, std::string(reinterpret_cast<const char*>(out.data()), n * (groups ? 3 : 1))};
}

std::string bytes_of(const Cell& c) { return {static_cast<char>(c.lead), static_cast<char>(c.trail)}; }

struct Random {
    std::mt19937 gen{20250107};
    unsigned pick(unsigned n) { return static_cast<unsigned>(gen() % n); }
    // A cell of values 0 to 63 of the set.
    std::string cell(const Set& set) {
        const bool kanji = set.kanji && (!set.kana || pick(2) == 0);
        return bytes_of(kanji ? kanji_alphabet[pick(cell_values)] : kana_alphabet[pick(cell_values)]);
    }
    std::string line(const Set& set, std::size_t cells) {
        std::string s;
        for (std::size_t i = 0; i < cells; ++i) s += cell(set);
        return s;
    }
};

TEST(VectorUnits, EverySetTakesTheFastestWayTheProcessorHas) {
    for (const Set& set : sets) EXPECT_EQ(set.units.path(), processor_paths().back()) << set.name;
    EXPECT_EQ(&units_for(kanji_lookup()), &kanji_units());
    EXPECT_EQ(&units_for(kana_lookup()), &kana_units());
    EXPECT_EQ(&units_for(combined_lookup()), &combined_units());
}

// Each of the 65,536 byte pairs once at a random place among cells of the set, in a line
// of 48 cells (a wide register, a narrow one and the end decoded again): taken for its
// own value or refused, never taken for another.
TEST(VectorUnits, EveryBytePairIsItsCellOrRefused) {
    Random random;
    for (const Set& set : sets) {
        for (unsigned pair = 0; pair < 65536; ++pair) {
            std::string line = random.line(set, 48);
            const std::size_t at = random.pick(48);
            line[2 * at] = static_cast<char>(pair >> 8);
            line[2 * at + 1] = static_cast<char>(pair);
            for (bool groups : {false, true}) {
                const Decoded want = model(set, groups, line);
                for (UnitPath path : processor_paths()) {
                    ASSERT_EQ(decode(set, path, groups, line), want) << set.name << " " << path_name(path) << " groups " << groups << " pair " << std::hex << pair;
                }
                ASSERT_EQ(decode(set, set.units.path(), groups, line, true), want) << set.name << " as a line, groups " << groups << " pair " << std::hex << pair;
            }
        }
    }
}

// Lines of every length up to 100 cells, so that every split between wide registers,
// narrow ones and the last units is met; whole or with a pair that is no cell of the set
// at every place: a cell of the other alphabet, kanji cells 64 to 69, a line end, bytes
// no cell has.
TEST(VectorUnits, EveryLengthWithOneRefusedCellAtEveryPlace) {
    Random random;
    const std::vector<std::string> refused = {"\r\n", std::string(2, '\0'), "\xE9\xB4", "\xE9\xE8", "\x83\x4B",
                                              "\x83\x94", "\x83\x3F", "\x81\x8E", "\x88\xB2", "ab"};
    for (const Set& set : sets) {
        // Kanji cells 64 to 69 are in no set; the other alphabet's cells are in some.
        auto refused_cell = [&] {
            const unsigned k = random.pick(4);
            if (k == 0) return bytes_of(kanji_alphabet[cell_values + random.pick(kanji_cell_count - cell_values)]);
            if (k == 1 && !set.kanji) return bytes_of(kanji_alphabet[random.pick(cell_values)]);
            if (k == 1 && !set.kana) return bytes_of(kana_alphabet[random.pick(cell_values)]);
            return refused[random.pick(static_cast<unsigned>(refused.size()))];
        };
        for (std::size_t cells = 0; cells <= 100; ++cells) {
            std::vector<std::string> lines = {random.line(set, cells)};
            for (std::size_t at = 0; at < cells; ++at) {
                std::string line = random.line(set, cells);
                line.replace(2 * at, 2, refused_cell());
                lines.push_back(line);
            }
            for (const std::string& line : lines) {
                for (bool groups : {false, true}) {
                    const Decoded want = model(set, groups, line);
                    for (UnitPath path : processor_paths()) {
                        ASSERT_EQ(decode(set, path, groups, line), want) << set.name << " " << path_name(path) << " groups " << groups << " cells " << cells;
                    }
                    ASSERT_EQ(decode(set, set.units.path(), groups, line, true), want) << set.name << " as a line, groups " << groups << " cells " << cells;
                }
            }
        }
    }
}

// Rows with a line end between them, as body lines stand in a block of input: the count
// runs on from row to row and stops in the row that holds the refused cell, wherever it
// is (at each place, in rows that fill the registers and rows left over); the last row
// ends its buffer.
TEST(VectorUnits, RowsCountOnToTheRefusedCell) {
    Random random;
    for (const Set& set : sets) {
        for (bool groups : {false, true}) {
            const std::size_t unit_cells = groups ? 4 : 2, unit_out = groups ? 3 : 1;
            for (std::size_t units : {1u, 4u, 8u, 9u, 17u, 18u, 40u}) {
                for (std::size_t rows : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 16u, 17u, 23u}) {
                    const std::size_t row_cells = units * unit_cells;
                    const std::string all = random.line(set, row_cells * rows);
                    const Decoded whole = model(set, groups, all);
                    ASSERT_EQ(whole.units, units * rows);
                    for (std::size_t at = 0; at <= row_cells * rows; at += row_cells * rows > 1000 ? 7 : 1) {
                        // at == all the cells: none refused.
                        std::string text;
                        for (std::size_t r = 0; r < rows; ++r) {
                            if (r > 0) text += "\r\n";
                            text += all.substr(2 * r * row_cells, 2 * row_cells);
                        }
                        if (at < row_cells * rows) text.replace(2 * at + 2 * (at / row_cells), 2, "\r\n");
                        const std::size_t want = at / unit_cells;
                        const std::vector<unsigned char> in(text.begin(), text.end());
                        for (UnitPath path : processor_paths()) {
                            std::vector<unsigned char> out(rows * units * unit_out);
                            const std::size_t stride = 2 * row_cells + 2;
                            const std::size_t n = groups ? set.units.group_rows_by(path, in.data(), stride, units, rows, out.data())
                                                         : set.units.pair_rows_by(path, in.data(), stride, units, rows, out.data());
                            ASSERT_EQ(n, want) << set.name << " " << path_name(path) << " " << units << " x " << rows << " at " << at;
                            ASSERT_TRUE(std::memcmp(out.data(), whole.bytes.data(), n * unit_out) == 0)
                                << set.name << " " << path_name(path) << " " << units << " x " << rows << " at " << at;
                        }
                    }
                }
            }
        }
    }
}

// The encoders: rows of random bytes of every length up to 40 units (so that every split
// between wide registers, narrow ones and the last units is met), the input in a buffer
// of exactly its bytes and the cells at a stride that leaves two bytes between rows: the
// cells the packing rules give, and the bytes between rows untouched.
TEST(VectorUnits, EncodersWriteTheCellsOfThePackingRules) {
    Random random;
    struct Alphabet { const char* name; const UnitEncoder& encoder; const Cell* cells; };
    const Alphabet alphabets[] = {{"kanji", kanji_unit_encoder(), kanji_alphabet.data()},
                                  {"kana", kana_unit_encoder(), kana_alphabet.data()}};
    for (const Alphabet& a : alphabets) {
        EXPECT_EQ(a.encoder.path(), processor_paths().back()) << a.name;
        for (bool groups : {false, true}) {
            const std::size_t unit_in = groups ? 3 : 1, unit_out = groups ? 8 : 4;
            for (std::size_t units = 0; units <= 40; ++units) {
                for (std::size_t rows : {1u, 2u, 5u, 8u, 9u, 17u}) {
                    std::vector<unsigned char> in(rows * units * unit_in);
                    for (auto& b : in) b = static_cast<unsigned char>(random.pick(256));
                    std::string want;
                    for (std::size_t r = 0; r < rows; ++r) {
                        if (r > 0) want += "\r\n";
                        for (std::size_t u = 0; u < units; ++u) {
                            const unsigned char* b = &in[(r * units + u) * unit_in];
                            if (groups) {
                                const GroupCells g = pack_group(b[0], b[1], b[2]);
                                for (int c : {g.c0, g.c1, g.c2, g.c3}) want += bytes_of(a.cells[c]);
                            } else {
                                const PairCells c = pack_pair(b[0]);
                                want += bytes_of(a.cells[c.first]) + bytes_of(a.cells[c.second]);
                            }
                        }
                    }
                    for (UnitPath path : processor_paths()) {
                        const std::size_t stride = units * unit_out + 2;
                        std::string out(rows * stride - 2, '\0');
                        for (std::size_t r = 1; r < rows; ++r) out.replace(r * stride - 2, 2, "\r\n");
                        auto* o = reinterpret_cast<unsigned char*>(out.data());
                        if (groups) {
                            a.encoder.group_rows_by(path, in.data(), units, rows, o, stride);
                        } else {
                            a.encoder.pair_rows_by(path, in.data(), units, rows, o, stride);
                        }
                        ASSERT_EQ(out, want) << a.name << " " << path_name(path) << " groups " << groups << " " << units << " x " << rows;
                    }
                }
            }
        }
    }
}

}  // namespace
